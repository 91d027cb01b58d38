// A window of another program that accepts dropped files and prints their paths,
// one "URL <path>" line each, for the drag-and-drop flow under Xvfb.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <cstdio>

class DropTarget : public QWidget {
public:
  DropTarget() {
    setAcceptDrops(true);
    setWindowTitle("DropTarget");
    resize(300, 300);
  }

protected:
  void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
  void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
  void dropEvent(QDropEvent* event) override {
    const QList<QUrl> urls = event->mimeData()->urls();
    std::printf("DROPPED %d\n", int(urls.size()));
    for (const QUrl& url : urls) std::printf("URL %s\n", qPrintable(url.toLocalFile()));
    std::fflush(stdout);
    event->acceptProposedAction();
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  DropTarget target;
  target.move(700, 0);
  target.show();
  return app.exec();
}
