<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TAboutForm</name>
    <message>
        <source>About Vellicor</source>
        <translation>Über Vellicor</translation>
    </message>
    <message>
        <source>Disk image browser, extractor and capture tool</source>
        <translation>Betrachter, Entpacker und Aufnahmewerkzeug für Datenträgerabbilder</translation>
    </message>
    <message>
        <source>Build %1</source>
        <translation>Build %1</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TCaptureForm</name>
    <message>
        <source>Capturing...</source>
        <translation>Wird aufgenommen …</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>to</source>
        <translation>nach</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Writing...</source>
        <translation>Wird geschrieben …</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Pass of the capture and the sectors still bad</source>
        <translation>Durchgang der Aufnahme und die noch fehlerhaften Sektoren</translation>
    </message>
    <message>
        <source>Save the map</source>
        <translation>Karte speichern</translation>
    </message>
    <message>
        <source>Keep a map of the capture beside the image (IMAGE.map): a stopped capture keeps its image and resumes from the map; it takes effect from the next capture</source>
        <translation>Eine Karte der Aufnahme neben dem Abbild behalten (ABBILD.map): Eine angehaltene Aufnahme behält ihr Abbild und wird anhand der Karte fortgesetzt; gilt ab der nächsten Aufnahme</translation>
    </message>
    <message>
        <source>Details &gt;&gt;</source>
        <translation>Details &gt;&gt;</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Error Log:</source>
        <translation>Fehlerprotokoll:</translation>
    </message>
    <message>
        <source>Error Log</source>
        <translation>Fehlerprotokoll</translation>
    </message>
</context>
<context>
    <name>TExtractDialog</name>
    <message>
        <source>Extract</source>
        <translation>Entpacken</translation>
    </message>
    <message>
        <source>E&amp;xtract To:</source>
        <translation>&amp;Entpacken nach:</translation>
    </message>
    <message>
        <source>Extract To</source>
        <translation>Entpacken nach</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Durchsuchen …</translation>
    </message>
    <message>
        <source> Files </source>
        <translation> Dateien </translation>
    </message>
    <message>
        <source>&amp;All Files (Entire Image)</source>
        <translation>&amp;Alle Dateien (ganzes Abbild)</translation>
    </message>
    <message>
        <source>&amp;Selected Files</source>
        <translation>Aus&amp;gewählte Dateien</translation>
    </message>
    <message>
        <source>&amp;Preserve File Dates</source>
        <translation>Datei&amp;daten beibehalten</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TImagePropertiesForm</name>
    <message>
        <source>Image Properties</source>
        <translation>Abbild-Eigenschaften</translation>
    </message>
    <message>
        <source>Image properties</source>
        <translation>Abbild-Eigenschaften</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>TfmBatchCapturing</name>
    <message>
        <source>Batch Capture</source>
        <translation>Serienaufnahme</translation>
    </message>
    <message>
        <source>Source Drive:</source>
        <translation>Quelllaufwerk:</translation>
    </message>
    <message>
        <source>Source Drive</source>
        <translation>Quelllaufwerk</translation>
    </message>
    <message>
        <source>Destination Folder:</source>
        <translation>Zielordner:</translation>
    </message>
    <message>
        <source>Destination Folder</source>
        <translation>Zielordner</translation>
    </message>
    <message>
        <source>...</source>
        <translation>…</translation>
    </message>
    <message>
        <source>Browse for the destination folder</source>
        <translation>Zielordner suchen</translation>
    </message>
    <message>
        <source>Base Filename:</source>
        <translation>Basis-Dateiname:</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Abbild</translation>
    </message>
    <message>
        <source>Base Filename</source>
        <translation>Basis-Dateiname</translation>
    </message>
    <message>
        <source>Number of Digits:</source>
        <translation>Anzahl der Ziffern:</translation>
    </message>
    <message>
        <source>Number of Digits</source>
        <translation>Anzahl der Ziffern</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>Starting Number:</source>
        <translation>Startnummer:</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>Starting Number</source>
        <translation>Startnummer</translation>
    </message>
    <message>
        <source>Increase Starting Number</source>
        <translation>Startnummer erhöhen</translation>
    </message>
    <message>
        <source>Decrease Starting Number</source>
        <translation>Startnummer verringern</translation>
    </message>
    <message>
        <source>Sample Filename:</source>
        <translation>Beispiel-Dateiname:</translation>
    </message>
    <message>
        <source>Sample Filename</source>
        <translation>Beispiel-Dateiname</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TfmExtractForm</name>
    <message>
        <source>Extracting...</source>
        <translation>Wird entpackt …</translation>
    </message>
    <message>
        <source>Extracting</source>
        <translation>Wird entpackt</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Details &gt;&gt;</source>
        <translation>Details &gt;&gt;</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Report:</source>
        <translation>Bericht:</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Bericht</translation>
    </message>
</context>
<context>
    <name>TfmFileAssociation</name>
    <message>
        <source>File Associations</source>
        <translation>Dateizuordnungen</translation>
    </message>
    <message>
        <source>Please select file extensions which should be assigned to Vellicor:</source>
        <translation>Bitte wählen Sie die Dateiendungen, die Vellicor zugeordnet werden sollen:</translation>
    </message>
    <message>
        <source>File extensions</source>
        <translation>Dateiendungen</translation>
    </message>
    <message>
        <source>Assign</source>
        <translation>Zuordnen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TfmFileExtracting</name>
    <message>
        <source>Opening the file</source>
        <translation>Die Datei wird geöffnet</translation>
    </message>
    <message>
        <source>Opening the file, please wait...</source>
        <translation>Die Datei wird geöffnet, bitte warten …</translation>
    </message>
</context>
<context>
    <name>TfmFileProperties</name>
    <message>
        <source>Properties pages</source>
        <translation>Seiten der Eigenschaften</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Icon</source>
        <translation>Symbol</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Typ:</translation>
    </message>
    <message>
        <source>File System:</source>
        <translation>Dateisystem:</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>Ort:</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>Created:</source>
        <translation>Erstellt:</translation>
    </message>
    <message>
        <source>Modified:</source>
        <translation>Geändert:</translation>
    </message>
    <message>
        <source>Accessed:</source>
        <translation>Letzter Zugriff:</translation>
    </message>
    <message>
        <source>Attributes:</source>
        <translation>Attribute:</translation>
    </message>
    <message>
        <source>Contains:</source>
        <translation>Enthält:</translation>
    </message>
    <message>
        <source>Technical Info</source>
        <translation>Technische Informationen</translation>
    </message>
    <message>
        <source>File Info Offset:</source>
        <translation>Versatz der Dateiinformation:</translation>
    </message>
    <message>
        <source>File Data Offset:</source>
        <translation>Versatz der Dateidaten:</translation>
    </message>
    <message>
        <source>First Cluster:</source>
        <translation>Erster Cluster:</translation>
    </message>
    <message>
        <source> File is Damaged </source>
        <translation> Datei ist beschädigt </translation>
    </message>
    <message>
        <source>File data has following errors:</source>
        <translation>Die Dateidaten haben folgende Fehler:</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Long File Name:</source>
        <translation>Langer Dateiname:</translation>
    </message>
    <message>
        <source>Short File Name:</source>
        <translation>Kurzer Dateiname:</translation>
    </message>
    <message>
        <source>Logical Size:</source>
        <translation>Logische Größe:</translation>
    </message>
    <message>
        <source> File (Folder) is Damaged </source>
        <translation> Datei (Ordner) ist beschädigt </translation>
    </message>
    <message>
        <source>The file (folder) data has following errors:</source>
        <translation>Die Daten der Datei (des Ordners) haben folgende Fehler:</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Inode:</source>
        <translation>Inode:</translation>
    </message>
    <message>
        <source>Inode Offset:</source>
        <translation>Versatz des Inodes:</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modus:</translation>
    </message>
    <message>
        <source>Owner:</source>
        <translation>Eigentümer:</translation>
    </message>
    <message>
        <source>Group:</source>
        <translation>Gruppe:</translation>
    </message>
    <message>
        <source>Links:</source>
        <translation>Verknüpfungen:</translation>
    </message>
    <message>
        <source>Changed:</source>
        <translation>Status geändert:</translation>
    </message>
    <message>
        <source>Flags:</source>
        <translation>Flags:</translation>
    </message>
    <message>
        <source>Data:</source>
        <translation>Daten:</translation>
    </message>
</context>
<context>
    <name>TfmInternalError</name>
    <message>
        <source>Internal Error</source>
        <translation>Interner Fehler</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Error message</source>
        <translation>Fehlermeldung</translation>
    </message>
    <message>
        <source>Please report this problem to the Vellicor support team.</source>
        <translation>Bitte melden Sie dieses Problem dem Vellicor-Supportteam.</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;report&quot;&gt;Click here to generate a bug report email&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;report&quot;&gt;Hier klicken, um eine E-Mail mit einem Fehlerbericht zu erstellen&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Click here to generate a bug report email</source>
        <translation>Hier klicken, um eine E-Mail mit einem Fehlerbericht zu erstellen</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>TfmMain</name>
    <message>
        <source>Vellicor</source>
        <translation>Vellicor</translation>
    </message>
    <message>
        <source>Current folder</source>
        <translation>Aktueller Ordner</translation>
    </message>
    <message>
        <source>Level Up</source>
        <translation>Eine Ebene höher</translation>
    </message>
    <message>
        <source>File List Style</source>
        <translation>Ansicht der Dateiliste</translation>
    </message>
    <message>
        <source>Show Folders</source>
        <translation>Ordner anzeigen</translation>
    </message>
    <message>
        <source>Image Properties</source>
        <translation>Abbild-Eigenschaften</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Hide Folders</source>
        <translation>Ordner ausblenden</translation>
    </message>
    <message>
        <source>Image Information</source>
        <translation>Abbild-Informationen</translation>
    </message>
    <message>
        <source>Disk Volume Label</source>
        <translation>Datenträgerbezeichnung</translation>
    </message>
    <message>
        <source>Image File System</source>
        <translation>Dateisystem des Abbilds</translation>
    </message>
    <message>
        <source>Image Virtual Data Size</source>
        <translation>Virtuelle Datengröße des Abbilds</translation>
    </message>
    <message>
        <source>Image is damaged</source>
        <translation>Abbild ist beschädigt</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Image</source>
        <translation>A&amp;bbild</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>Ö&amp;ffnen …</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>File &amp;Associations...</source>
        <translation>Datei&amp;zuordnungen …</translation>
    </message>
    <message>
        <source>&amp;Reload</source>
        <translation>&amp;Neu laden</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>&amp;Close Image</source>
        <translation>Abbild &amp;schließen</translation>
    </message>
    <message>
        <source>Ctrl+W</source>
        <translation>Ctrl+W</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>Extract To...</source>
        <translation>Entpacken nach …</translation>
    </message>
    <message>
        <source>Image Properties...</source>
        <translation>Abbild-Eigenschaften …</translation>
    </message>
    <message>
        <source>Ctrl+F</source>
        <translation>Ctrl+F</translation>
    </message>
    <message>
        <source>Large &amp;Icons</source>
        <translation>&amp;Große Symbole</translation>
    </message>
    <message>
        <source>&amp;Small Icons</source>
        <translation>&amp;Kleine Symbole</translation>
    </message>
    <message>
        <source>&amp;List</source>
        <translation>&amp;Liste</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Details</translation>
    </message>
    <message>
        <source>&amp;FAT (long names)</source>
        <translation>&amp;FAT (lange Namen)</translation>
    </message>
    <message>
        <source>FAT (&amp;short names)</source>
        <translation>FAT (&amp;kurze Namen)</translation>
    </message>
    <message>
        <source>&amp;ISO-9660</source>
        <translation>&amp;ISO-9660</translation>
    </message>
    <message>
        <source>&amp;Joliet</source>
        <translation>&amp;Joliet</translation>
    </message>
    <message>
        <source>&amp;RockRidge</source>
        <translation>&amp;RockRidge</translation>
    </message>
    <message>
        <source>&amp;UDF</source>
        <translation>&amp;UDF</translation>
    </message>
    <message>
        <source>File &amp;Properties...</source>
        <translation>Datei-&amp;Eigenschaften …</translation>
    </message>
    <message>
        <source>&amp;Contents...</source>
        <translation>&amp;Inhalt …</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>Ü&amp;ber …</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Internal Error</source>
        <translation>Interner Fehler</translation>
    </message>
    <message>
        <source>Image Format</source>
        <translation>Abbildformat</translation>
    </message>
    <message>
        <source>Folder State</source>
        <translation>Ordnerzustand</translation>
    </message>
    <message>
        <source>Selection</source>
        <translation>Auswahl</translation>
    </message>
    <message>
        <source>Damage mark</source>
        <translation>Schadensmarke</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Close Folders</source>
        <translation>Ordner schließen</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Pfad</translation>
    </message>
    <message>
        <source>Path Levels</source>
        <translation>Pfadebenen</translation>
    </message>
    <message>
        <source>Tool Bar</source>
        <translation>Werkzeugleiste</translation>
    </message>
    <message>
        <source>Folders Header</source>
        <translation>Kopfzeile der Ordner</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Menu Bar</source>
        <translation>Menüleiste</translation>
    </message>
    <message>
        <source>Status Bar</source>
        <translation>Statusleiste</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>File List Menu</source>
        <translation>Menü der Dateiliste</translation>
    </message>
    <message>
        <source>Folders Menu</source>
        <translation>Menü der Ordner</translation>
    </message>
    <message>
        <source>More Menus</source>
        <translation>Weitere Menüs</translation>
    </message>
    <message>
        <source>Do you want to stop opening the image file and exit?</source>
        <translation>Möchten Sie das Öffnen der Abbilddatei abbrechen und das Programm beenden?</translation>
    </message>
    <message>
        <source>Folder was not read</source>
        <translation>Ordner wurde nicht gelesen</translation>
    </message>
    <message>
        <source>Folder is damaged</source>
        <translation>Ordner ist beschädigt</translation>
    </message>
    <message>
        <source>Folder is OK</source>
        <translation>Ordner ist in Ordnung</translation>
    </message>
    <message>
        <source>Unable to locate the specified file or folder in the image file.

Possibly, the image file is damaged.</source>
        <translation>Die angegebene Datei oder der angegebene Ordner wurde in der Abbilddatei nicht gefunden.

Möglicherweise ist die Abbilddatei beschädigt.</translation>
    </message>
    <message>
        <source>Image &amp;Properties</source>
        <translation>Abbild-&amp;Eigenschaften</translation>
    </message>
    <message>
        <source>&amp;Properties...</source>
        <translation>&amp;Eigenschaften …</translation>
    </message>
    <message>
        <source>File Menu</source>
        <translation>Dateimenü</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Open &amp;With...</source>
        <translation>Öffnen &amp;mit …</translation>
    </message>
    <message>
        <source>Folder Menu</source>
        <translation>Ordnermenü</translation>
    </message>
    <message>
        <source>Error: Cannot open the help file.</source>
        <translation>Fehler: Die Hilfedatei kann nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The user guide Help.html is neither beside the program nor in its share/vellicor folder.</source>
        <translation>Das Handbuch Help.html liegt weder neben dem Programm noch in seinem Ordner share/vellicor.</translation>
    </message>
    <message>
        <source>No web browser is set up to show the user guide %1. Install one, or open the file in a program of your choice.</source>
        <translation>Es ist kein Webbrowser eingerichtet, der das Handbuch %1 anzeigen kann. Installieren Sie einen oder öffnen Sie die Datei mit einem Programm Ihrer Wahl.</translation>
    </message>
    <message>
        <source>Nothing was extracted: no files are selected.</source>
        <translation>Nichts wurde entpackt: Es sind keine Dateien ausgewählt.</translation>
    </message>
    <message>
        <source>Cannot open the file</source>
        <translation>Die Datei kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; was not found</source>
        <translation>Die Datei »%1« wurde nicht gefunden</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is a folder, not a disk image file. Choose an image file inside it.</source>
        <translation>»%1« ist ein Ordner, keine Abbilddatei. Wählen Sie eine Abbilddatei darin.</translation>
    </message>
    <message>
        <source>No image file opened</source>
        <translation>Keine Abbilddatei geöffnet</translation>
    </message>
    <message>
        <source>Generic Disk Image (IMA, IMG) (*.img *.ima)</source>
        <translation>Allgemeines Datenträgerabbild (IMA, IMG) (*.img *.ima)</translation>
    </message>
    <message>
        <source>ISO CD-ROM Image (ISO) (*.iso)</source>
        <translation>ISO-CD-ROM-Abbild (ISO) (*.iso)</translation>
    </message>
    <message>
        <source>BIN CD-ROM Image (BIN) (*.bin)</source>
        <translation>BIN-CD-ROM-Abbild (BIN) (*.bin)</translation>
    </message>
    <message>
        <source>CD-ROM Image file (*.iso *.bin)</source>
        <translation>CD-ROM-Abbilddatei (*.iso *.bin)</translation>
    </message>
    <message>
        <source>All supported formats (*.img *.ima *.iso *.bin)</source>
        <translation>Alle unterstützten Formate (*.img *.ima *.iso *.bin)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Open disk image...</source>
        <translation>Datenträgerabbild öffnen …</translation>
    </message>
    <message>
        <source>Vellicor cannot open multiple files at once</source>
        <translation>Vellicor kann nicht mehrere Dateien auf einmal öffnen</translation>
    </message>
    <message>
        <source>%1 (opened partially)</source>
        <translation>%1 (teilweise geöffnet)</translation>
    </message>
    <message>
        <source>&amp;Tracks</source>
        <translation>&amp;Spuren</translation>
    </message>
    <message>
        <source>NTFS (&amp;Win32 names)</source>
        <translation>NTFS (&amp;Win32-Namen)</translation>
    </message>
    <message>
        <source>NTFS (D&amp;OS names)</source>
        <translation>NTFS (D&amp;OS-Namen)</translation>
    </message>
    <message>
        <source>All disk images (%1)</source>
        <translation>Alle Datenträgerabbilder (%1)</translation>
    </message>
    <message>
        <source>Virtual disks, split and compressed images (%1)</source>
        <translation>Virtuelle Festplatten, geteilte und komprimierte Abbilder (%1)</translation>
    </message>
</context>
<context>
    <name>TfmOpenProgress</name>
    <message>
        <source>Vellicor</source>
        <translation>Vellicor</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Wird geladen</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Reading image from:</source>
        <translation>Abbild wird gelesen aus:</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Wird geladen …</translation>
    </message>
    <message>
        <source>Reading the Boot Record</source>
        <translation>Bootsektor wird gelesen</translation>
    </message>
    <message>
        <source>Reading FAT</source>
        <translation>FAT wird gelesen</translation>
    </message>
    <message>
        <source>Building directory tree</source>
        <translation>Ordnerbaum wird aufgebaut</translation>
    </message>
    <message>
        <source>Sorting</source>
        <translation>Wird sortiert</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TfmOpenWith</name>
    <message>
        <source>Open With</source>
        <translation>Öffnen mit</translation>
    </message>
    <message>
        <source>Programs</source>
        <translation>Programme</translation>
    </message>
    <message>
        <source>No program is known to open this type of file. Choose one with Other Program...</source>
        <translation>Für diesen Dateityp ist kein Programm bekannt. Wählen Sie eines mit »Anderes Programm …«.</translation>
    </message>
    <message>
        <source>&amp;Other Program...</source>
        <translation>&amp;Anderes Programm …</translation>
    </message>
</context>
<context>
    <name>TfmOverwritePrompt</name>
    <message>
        <source>Overwrite Prompt</source>
        <translation>Überschreiben bestätigen</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Yes to All</source>
        <translation>Ja, alle</translation>
    </message>
    <message>
        <source>No to All</source>
        <translation>Nein, keine</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>vel::ui::Application</name>
    <message>
        <source>Vertical Scroll Bar</source>
        <translation>Senkrechte Bildlaufleiste</translation>
    </message>
    <message>
        <source>Horizontal Scroll Bar</source>
        <translation>Waagerechte Bildlaufleiste</translation>
    </message>
</context>
<context>
    <name>vel::ui::CoreText</name>
    <message>
        <source>No errors</source>
        <translation>Keine Fehler</translation>
    </message>
    <message>
        <source>The image structure is damaged</source>
        <translation>Die Struktur des Abbilds ist beschädigt</translation>
    </message>
    <message>
        <source>The file start offset exceeds the image size</source>
        <translation>Der Anfang der Datei liegt hinter dem Ende des Abbilds</translation>
    </message>
    <message>
        <source>The file end offset exceeds the image size</source>
        <translation>Das Ende der Datei liegt hinter dem Ende des Abbilds</translation>
    </message>
    <message>
        <source>The file data offset exceeds the image size.</source>
        <translation>Die Daten der Datei liegen hinter dem Ende des Abbilds.</translation>
    </message>
    <message>
        <source>The cluster chain is broken.</source>
        <translation>Die Cluster-Kette ist unterbrochen.</translation>
    </message>
    <message>
        <source>The folder is damaged and/or contains damaged items.</source>
        <translation>Der Ordner ist beschädigt oder enthält beschädigte Objekte.</translation>
    </message>
    <message>
        <source>The stored file name was too long and has been cut.</source>
        <translation>Der gespeicherte Dateiname war zu lang und wurde gekürzt.</translation>
    </message>
    <message>
        <source>The compressed file data cannot be read.</source>
        <translation>Die komprimierten Dateidaten können nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Sectors of its data cannot be read from the container holding the disk.</source>
        <translation>Sektoren seiner Daten können aus dem Container des Datenträgers nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Directory</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Hidden</source>
        <translation>Versteckt</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Archiv</translation>
    </message>
    <message>
        <source>Raw disk data</source>
        <translation>Rohe Datenträgerdaten</translation>
    </message>
    <message>
        <source>Selected %1 files (%2)</source>
        <translation>%1 Dateien ausgewählt (%2)</translation>
    </message>
    <message>
        <source>Selected %1 folders (%2)</source>
        <translation>%1 Ordner ausgewählt (%2)</translation>
    </message>
    <message>
        <source>Selected %1 file(s) and %2 folder(s) (%3)</source>
        <translation>%1 Datei(en) und %2 Ordner ausgewählt (%3)</translation>
    </message>
    <message>
        <source>%1 folder (%2)</source>
        <translation>Ordner %1 (%2)</translation>
    </message>
    <message>
        <source>%1 Files, %2 Folders</source>
        <translation>%1 Dateien, %2 Ordner</translation>
    </message>
    <message>
        <source>Reading folder contents (%1% done)</source>
        <translation>Ordnerinhalt wird gelesen (%1 % erledigt)</translation>
    </message>
    <message>
        <source>%1 cluster(s)</source>
        <translation>%1 Cluster</translation>
    </message>
    <message>
        <source>%1 sector(s)</source>
        <translation>%1 Sektor(en)</translation>
    </message>
    <message>
        <source>%1 entries</source>
        <translation>%1 Einträge</translation>
    </message>
    <message>
        <source>byte</source>
        <translation>Byte</translation>
    </message>
    <message>
        <source>bytes</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>KB</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>GB</translation>
    </message>
</context>
<context>
    <name>vel::ui::FileListModel</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>Geändert</translation>
    </message>
</context>
<context>
    <name>vel::ui::FolderTreeModel</name>
    <message>
        <source>Not read: the image was opened partially</source>
        <translation>Nicht gelesen: Das Abbild wurde teilweise geöffnet</translation>
    </message>
</context>
<context>
    <name>vel::ui::PropertySection</name>
    <message>
        <source>Used virtual disk size:</source>
        <translation>Belegte virtuelle Datenträgergröße:</translation>
    </message>
    <message>
        <source>Virtual disk size:</source>
        <translation>Virtuelle Datenträgergröße:</translation>
    </message>
    <message>
        <source>Image physical size:</source>
        <translation>Physische Größe des Abbilds:</translation>
    </message>
    <message>
        <source>ApplicationID:</source>
        <translation>Anwendungs-ID:</translation>
    </message>
    <message>
        <source>Boot Backup Sector #:</source>
        <translation>Sicherungs-Bootsektor Nr.:</translation>
    </message>
    <message>
        <source>Boot Region:</source>
        <translation>Bootbereich:</translation>
    </message>
    <message>
        <source>Boot Volume Label:</source>
        <translation>Datenträgerbezeichnung im Bootsektor:</translation>
    </message>
    <message>
        <source>Bootable for CPU:</source>
        <translation>Startfähig für Prozessor:</translation>
    </message>
    <message>
        <source>Bytes per Sector:</source>
        <translation>Bytes pro Sektor:</translation>
    </message>
    <message>
        <source>Cluster Count:</source>
        <translation>Anzahl der Cluster:</translation>
    </message>
    <message>
        <source>Cluster Heap Offset:</source>
        <translation>Versatz des Cluster-Bereichs:</translation>
    </message>
    <message>
        <source>Cluster Size:</source>
        <translation>Clustergröße:</translation>
    </message>
    <message>
        <source>Clusters in Use:</source>
        <translation>Belegte Cluster:</translation>
    </message>
    <message>
        <source>Copyright file:</source>
        <translation>Copyright-Datei:</translation>
    </message>
    <message>
        <source>Created at:</source>
        <translation>Erstellt am:</translation>
    </message>
    <message>
        <source>Damage:</source>
        <translation>Schaden:</translation>
    </message>
    <message>
        <source>Data offset:</source>
        <translation>Datenversatz:</translation>
    </message>
    <message>
        <source>DataPreparer:</source>
        <translation>Datenaufbereiter:</translation>
    </message>
    <message>
        <source>Developer:</source>
        <translation>Entwickler:</translation>
    </message>
    <message>
        <source>Effective at:</source>
        <translation>Gültig ab:</translation>
    </message>
    <message>
        <source>Expired at:</source>
        <translation>Abgelaufen am:</translation>
    </message>
    <message>
        <source>FAT Length:</source>
        <translation>FAT-Länge:</translation>
    </message>
    <message>
        <source>FAT Media Descriptor:</source>
        <translation>FAT-Medienbeschreibung:</translation>
    </message>
    <message>
        <source>FAT Offset:</source>
        <translation>FAT-Versatz:</translation>
    </message>
    <message>
        <source>FAT Size:</source>
        <translation>FAT-Größe:</translation>
    </message>
    <message>
        <source>FSInfo Sector #:</source>
        <translation>FSInfo-Sektor Nr.:</translation>
    </message>
    <message>
        <source>File System Revision:</source>
        <translation>Dateisystem-Revision:</translation>
    </message>
    <message>
        <source>File system:</source>
        <translation>Dateisystem:</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>Datei:</translation>
    </message>
    <message>
        <source>First VBR offset:</source>
        <translation>Versatz des ersten VBR:</translation>
    </message>
    <message>
        <source>Free Clusters:</source>
        <translation>Freie Cluster:</translation>
    </message>
    <message>
        <source>Image format:</source>
        <translation>Abbildformat:</translation>
    </message>
    <message>
        <source>Media Descriptor:</source>
        <translation>Medienbeschreibung:</translation>
    </message>
    <message>
        <source>Modified at:</source>
        <translation>Geändert am:</translation>
    </message>
    <message>
        <source>Next Free Cluster #:</source>
        <translation>Nächster freier Cluster Nr.:</translation>
    </message>
    <message>
        <source>Number of FATs:</source>
        <translation>Anzahl der FATs:</translation>
    </message>
    <message>
        <source>Number of Heads:</source>
        <translation>Anzahl der Köpfe:</translation>
    </message>
    <message>
        <source>OEM Name:</source>
        <translation>OEM-Name:</translation>
    </message>
    <message>
        <source>Partition %1:</source>
        <translation>Partition %1:</translation>
    </message>
    <message>
        <source>Partition shown:</source>
        <translation>Angezeigte Partition:</translation>
    </message>
    <message>
        <source>Partition table:</source>
        <translation>Partitionstabelle:</translation>
    </message>
    <message>
        <source>Percent in Use:</source>
        <translation>Belegt in Prozent:</translation>
    </message>
    <message>
        <source>Physical Number:</source>
        <translation>Physische Nummer:</translation>
    </message>
    <message>
        <source>Publisher:</source>
        <translation>Herausgeber:</translation>
    </message>
    <message>
        <source>Root Cluster #:</source>
        <translation>Stamm-Cluster Nr.:</translation>
    </message>
    <message>
        <source>Root Directory Cluster:</source>
        <translation>Cluster des Stammordners:</translation>
    </message>
    <message>
        <source>Root Size:</source>
        <translation>Größe des Stammordners:</translation>
    </message>
    <message>
        <source>Sector Size:</source>
        <translation>Sektorgröße:</translation>
    </message>
    <message>
        <source>Sector size:</source>
        <translation>Sektorgröße:</translation>
    </message>
    <message>
        <source>Sectors Hidden:</source>
        <translation>Versteckte Sektoren:</translation>
    </message>
    <message>
        <source>Sectors Per Track:</source>
        <translation>Sektoren pro Spur:</translation>
    </message>
    <message>
        <source>Sectors Reserved:</source>
        <translation>Reservierte Sektoren:</translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation>Seriennummer:</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>Total Clusters:</source>
        <translation>Cluster insgesamt:</translation>
    </message>
    <message>
        <source>Total Sectors:</source>
        <translation>Sektoren insgesamt:</translation>
    </message>
    <message>
        <source>Total sectors:</source>
        <translation>Sektoren insgesamt:</translation>
    </message>
    <message>
        <source>Volume Flags:</source>
        <translation>Datenträger-Flags:</translation>
    </message>
    <message>
        <source>Volume GUID:</source>
        <translation>Datenträger-GUID:</translation>
    </message>
    <message>
        <source>Volume Label:</source>
        <translation>Datenträgerbezeichnung:</translation>
    </message>
    <message>
        <source>Volume Serial Number:</source>
        <translation>Seriennummer des Datenträgers:</translation>
    </message>
    <message>
        <source>Volume label:</source>
        <translation>Datenträgerbezeichnung:</translation>
    </message>
    <message>
        <source>VolumeSet:</source>
        <translation>Datenträgersatz:</translation>
    </message>
    <message>
        <source>Volumes count:</source>
        <translation>Anzahl der Datenträger:</translation>
    </message>
    <message>
        <source>Allocated size:</source>
        <translation>Belegte Größe:</translation>
    </message>
    <message>
        <source>Backing file:</source>
        <translation>Basisdatei:</translation>
    </message>
    <message>
        <source>Backup boot sector used:</source>
        <translation>Sicherungs-Bootsektor verwendet:</translation>
    </message>
    <message>
        <source>Block groups:</source>
        <translation>Blockgruppen:</translation>
    </message>
    <message>
        <source>Block size:</source>
        <translation>Blockgröße:</translation>
    </message>
    <message>
        <source>Blocks per group:</source>
        <translation>Blöcke pro Gruppe:</translation>
    </message>
    <message>
        <source>Blocks:</source>
        <translation>Blöcke:</translation>
    </message>
    <message>
        <source>Browsed through:</source>
        <translation>Angezeigt über:</translation>
    </message>
    <message>
        <source>Checksums:</source>
        <translation>Prüfsummen:</translation>
    </message>
    <message>
        <source>Chunk size:</source>
        <translation>Chunk-Größe:</translation>
    </message>
    <message>
        <source>Chunks:</source>
        <translation>Chunks:</translation>
    </message>
    <message>
        <source>Cluster size:</source>
        <translation>Clustergröße:</translation>
    </message>
    <message>
        <source>Compressed size:</source>
        <translation>Komprimierte Größe:</translation>
    </message>
    <message>
        <source>Compression:</source>
        <translation>Komprimierung:</translation>
    </message>
    <message>
        <source>Container:</source>
        <translation>Container:</translation>
    </message>
    <message>
        <source>Creator OS:</source>
        <translation>Erstellendes Betriebssystem:</translation>
    </message>
    <message>
        <source>Damaged MFT records:</source>
        <translation>Beschädigte MFT-Einträge:</translation>
    </message>
    <message>
        <source>Damaged index blocks:</source>
        <translation>Beschädigte Indexblöcke:</translation>
    </message>
    <message>
        <source>Dirty:</source>
        <translation>Unsauber:</translation>
    </message>
    <message>
        <source>Disc format:</source>
        <translation>Disc-Format:</translation>
    </message>
    <message>
        <source>Extents:</source>
        <translation>Extents:</translation>
    </message>
    <message>
        <source>Features:</source>
        <translation>Merkmale:</translation>
    </message>
    <message>
        <source>Files and folders:</source>
        <translation>Dateien und Ordner:</translation>
    </message>
    <message>
        <source>First part:</source>
        <translation>Erster Teil:</translation>
    </message>
    <message>
        <source>Free blocks:</source>
        <translation>Freie Blöcke:</translation>
    </message>
    <message>
        <source>Free inodes:</source>
        <translation>Freie Inodes:</translation>
    </message>
    <message>
        <source>Grain size:</source>
        <translation>Grain-Größe:</translation>
    </message>
    <message>
        <source>Group descriptor size:</source>
        <translation>Größe des Gruppendeskriptors:</translation>
    </message>
    <message>
        <source>Groups per flex group:</source>
        <translation>Gruppen pro Flex-Gruppe:</translation>
    </message>
    <message>
        <source>Index block size:</source>
        <translation>Indexblockgröße:</translation>
    </message>
    <message>
        <source>Index blocks read:</source>
        <translation>Gelesene Indexblöcke:</translation>
    </message>
    <message>
        <source>Inode size:</source>
        <translation>Inode-Größe:</translation>
    </message>
    <message>
        <source>Inodes per group:</source>
        <translation>Inodes pro Gruppe:</translation>
    </message>
    <message>
        <source>Inodes:</source>
        <translation>Inodes:</translation>
    </message>
    <message>
        <source>Last mounted on:</source>
        <translation>Zuletzt eingehängt unter:</translation>
    </message>
    <message>
        <source>Last mounted:</source>
        <translation>Zuletzt eingehängt:</translation>
    </message>
    <message>
        <source>Last written:</source>
        <translation>Zuletzt geschrieben:</translation>
    </message>
    <message>
        <source>Logical sector size:</source>
        <translation>Logische Sektorgröße:</translation>
    </message>
    <message>
        <source>MFT cluster:</source>
        <translation>MFT-Cluster:</translation>
    </message>
    <message>
        <source>MFT mirror cluster:</source>
        <translation>Cluster des MFT-Spiegels:</translation>
    </message>
    <message>
        <source>MFT mirror used:</source>
        <translation>MFT-Spiegel verwendet:</translation>
    </message>
    <message>
        <source>MFT record size:</source>
        <translation>MFT-Eintragsgröße:</translation>
    </message>
    <message>
        <source>MFT records:</source>
        <translation>MFT-Einträge:</translation>
    </message>
    <message>
        <source>Metadata files:</source>
        <translation>Metadatendateien:</translation>
    </message>
    <message>
        <source>Mount count:</source>
        <translation>Anzahl der Einhängevorgänge:</translation>
    </message>
    <message>
        <source>NTFS version:</source>
        <translation>NTFS-Version:</translation>
    </message>
    <message>
        <source>Needs recovery:</source>
        <translation>Wiederherstellung nötig:</translation>
    </message>
    <message>
        <source>Parent chain:</source>
        <translation>Kette der übergeordneten Abbilder:</translation>
    </message>
    <message>
        <source>Parent:</source>
        <translation>Übergeordnetes Abbild:</translation>
    </message>
    <message>
        <source>Partition:</source>
        <translation>Partition:</translation>
    </message>
    <message>
        <source>Parts:</source>
        <translation>Teile:</translation>
    </message>
    <message>
        <source>Pieces decoded:</source>
        <translation>Dekodierte Stücke:</translation>
    </message>
    <message>
        <source>Segments:</source>
        <translation>Segmente:</translation>
    </message>
    <message>
        <source>Sessions:</source>
        <translation>Sitzungen:</translation>
    </message>
    <message>
        <source>State:</source>
        <translation>Zustand:</translation>
    </message>
    <message>
        <source>Stored MD5:</source>
        <translation>Gespeicherte MD5-Summe:</translation>
    </message>
    <message>
        <source>Subclusters:</source>
        <translation>Subcluster:</translation>
    </message>
    <message>
        <source>Superblock:</source>
        <translation>Superblock:</translation>
    </message>
    <message>
        <source>Track %1:</source>
        <translation>Spur %1:</translation>
    </message>
    <message>
        <source>UUID:</source>
        <translation>UUID:</translation>
    </message>
    <message>
        <source>Unpacked size:</source>
        <translation>Entpackte Größe:</translation>
    </message>
    <message>
        <source>Virtual size:</source>
        <translation>Virtuelle Größe:</translation>
    </message>
    <message>
        <source>Volume name:</source>
        <translation>Datenträgername:</translation>
    </message>
    <message>
        <source>Volume serial number:</source>
        <translation>Seriennummer des Datenträgers:</translation>
    </message>
    <message>
        <source>ext version:</source>
        <translation>ext-Version:</translation>
    </message>
</context>
<context>
    <name>vel::ui::SizeChart</name>
    <message>
        <source>Size chart</source>
        <translation>Größendiagramm</translation>
    </message>
</context>
<context>
    <name>vel::ui::TCDImageForm</name>
    <message>
        <source>ISO-9660 properties</source>
        <translation>ISO-9660-Eigenschaften</translation>
    </message>
    <message>
        <source>Joliet properties</source>
        <translation>Joliet-Eigenschaften</translation>
    </message>
    <message>
        <source>ElTorito properties</source>
        <translation>El-Torito-Eigenschaften</translation>
    </message>
    <message>
        <source>UDF properties</source>
        <translation>UDF-Eigenschaften</translation>
    </message>
    <message>
        <source>Sessions and tracks</source>
        <translation>Sitzungen und Spuren</translation>
    </message>
</context>
<context>
    <name>vel::ui::TCaptureForm</name>
    <message>
        <source>Pass %1, %2 bad sector</source>
        <translation>Durchgang %1, %2 fehlerhafter Sektor</translation>
    </message>
    <message>
        <source>Pass %1, %2 bad sectors</source>
        <translation>Durchgang %1, %2 fehlerhafte Sektoren</translation>
    </message>
    <message>
        <source>Copying</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Trimming</source>
        <translation>Eingrenzen</translation>
    </message>
    <message>
        <source>Scraping</source>
        <translation>Einzeln lesen</translation>
    </message>
    <message>
        <source>Retrying</source>
        <translation>Erneuter Versuch</translation>
    </message>
</context>
<context>
    <name>vel::ui::TDragOut</name>
    <message>
        <source>Cannot complete the drag-and-drop operation.
Please free up some disk space on drive %1
so that Vellicor can use the system temporary folder</source>
        <translation>Das Ziehen und Ablegen kann nicht abgeschlossen werden.
Bitte geben Sie Speicherplatz auf dem Laufwerk %1 frei,
damit Vellicor den temporären Ordner des Systems nutzen kann</translation>
    </message>
</context>
<context>
    <name>vel::ui::TDriveCommands</name>
    <message>
        <source>Not a write target: %1 %2</source>
        <translation>Kein Schreibziel: %1 %2</translation>
    </message>
    <message>
        <source>%1
Move the block map away to write every byte of the image.</source>
        <translation>%1
Verschieben Sie die Blockkarte an einen anderen Ort, um jedes Byte des Abbilds zu schreiben.</translation>
    </message>
</context>
<context>
    <name>vel::ui::TExfatImageForm</name>
    <message>
        <source>exFAT Information</source>
        <translation>exFAT-Informationen</translation>
    </message>
</context>
<context>
    <name>vel::ui::TExtImageForm</name>
    <message>
        <source>ext Information</source>
        <translation>ext-Informationen</translation>
    </message>
</context>
<context>
    <name>vel::ui::TExtractDialog</name>
    <message>
        <source>Not enough free disk space on drive %1 to extract the files.</source>
        <translation>Nicht genügend freier Speicherplatz auf dem Laufwerk %1, um die Dateien zu entpacken.</translation>
    </message>
    <message>
        <source>Needed: %1. Free: %2.</source>
        <translation>Benötigt: %1. Frei: %2.</translation>
    </message>
    <message>
        <source>Recent Folders</source>
        <translation>Zuletzt verwendete Ordner</translation>
    </message>
    <message>
        <source>Extract To</source>
        <translation>Entpacken nach</translation>
    </message>
    <message>
        <source>Select a destination folder below and click OK</source>
        <translation>Wählen Sie unten einen Zielordner und klicken Sie auf OK</translation>
    </message>
    <message>
        <source>Folder %1 does not exist.
Do you want to create it?</source>
        <translation>Der Ordner %1 existiert nicht.
Möchten Sie ihn anlegen?</translation>
    </message>
</context>
<context>
    <name>vel::ui::TFATImageForm</name>
    <message>
        <source>FAT Information</source>
        <translation>FAT-Informationen</translation>
    </message>
    <message>
        <source>FAT32 Information</source>
        <translation>FAT32-Informationen</translation>
    </message>
</context>
<context>
    <name>vel::ui::TImagePropertiesForm</name>
    <message>
        <source>Image file</source>
        <translation>Abbilddatei</translation>
    </message>
    <message>
        <source>Media picture</source>
        <translation>Bild des Mediums</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Error checking:</source>
        <translation>Fehlerprüfung:</translation>
    </message>
    <message>
        <source>Partitions</source>
        <translation>Partitionen</translation>
    </message>
    <message>
        <source>Virtual size (used)</source>
        <translation>Virtuelle Größe (belegt)</translation>
    </message>
    <message>
        <source>Virtual size (total)</source>
        <translation>Virtuelle Größe (gesamt)</translation>
    </message>
    <message>
        <source>Physical size</source>
        <translation>Physische Größe</translation>
    </message>
    <message>
        <source>Error checking: </source>
        <translation>Fehlerprüfung: </translation>
    </message>
    <message>
        <source>Bars: %1</source>
        <translation>Balken: %1</translation>
    </message>
    <message>
        <source>The image file ends %1 too early: its file system uses %2, the file holds %3. The files stored in the missing part are marked damaged.</source>
        <translation>Die Abbilddatei endet %1 zu früh: Ihr Dateisystem belegt %2, die Datei enthält %3. Die Dateien im fehlenden Teil sind als beschädigt markiert.</translation>
    </message>
    <message>
        <source>Problems</source>
        <translation>Probleme</translation>
    </message>
</context>
<context>
    <name>vel::ui::TfmBatchCapturing</name>
    <message>
        <source>Cannot write the image to this drive.
Please choose a different target drive

%1 %2</source>
        <translation>Das Abbild kann nicht auf dieses Laufwerk geschrieben werden.
Bitte wählen Sie ein anderes Ziellaufwerk

%1 %2</translation>
    </message>
</context>
<context>
    <name>vel::ui::TfmBatchProgress</name>
    <message>
        <source>Cannot write the image to this drive.
Please choose a different target drive

%1 %2</source>
        <translation>Das Abbild kann nicht auf dieses Laufwerk geschrieben werden.
Bitte wählen Sie ein anderes Ziellaufwerk

%1 %2</translation>
    </message>
</context>
<context>
    <name>vel::ui::TfmExtractForm</name>
    <message>
        <source>Error creating file %1</source>
        <translation>Fehler beim Anlegen der Datei %1</translation>
    </message>
    <message>
        <source>Error creating folder %1</source>
        <translation>Fehler beim Anlegen des Ordners %1</translation>
    </message>
    <message>
        <source>Error extracting file %1</source>
        <translation>Fehler beim Entpacken der Datei %1</translation>
    </message>
    <message>
        <source>Error writing file %1</source>
        <translation>Fehler beim Schreiben der Datei %1</translation>
    </message>
    <message>
        <source> in %1</source>
        <translation> in %1</translation>
    </message>
    <message>
        <source>: the image holds no readable data for it</source>
        <translation>: Das Abbild enthält keine lesbaren Daten dafür</translation>
    </message>
    <message>
        <source>Cannot open the folder %1: no file manager is set up for folders.</source>
        <translation>Der Ordner %1 kann nicht geöffnet werden: Für Ordner ist keine Dateiverwaltung eingerichtet.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Extracting</source>
        <translation>Wird entpackt</translation>
    </message>
    <message>
        <source>Extracting %1</source>
        <translation>%1 wird entpackt</translation>
    </message>
    <message>
        <source>Extraction stopped. Files written: %1, kept; the rest was not extracted.</source>
        <translation>Entpacken angehalten. Geschriebene Dateien: %1, sie bleiben erhalten; der Rest wurde nicht entpackt.</translation>
    </message>
    <message>
        <source>Extraction stopped. Files written: %1, kept in %2; the rest was not extracted.</source>
        <translation>Entpacken angehalten. Geschriebene Dateien: %1, sie bleiben in %2 erhalten; der Rest wurde nicht entpackt.</translation>
    </message>
    <message>
        <source>Files written: %1, skipped: %2, failed: %3.</source>
        <translation>Geschriebene Dateien: %1, übersprungen: %2, fehlgeschlagen: %3.</translation>
    </message>
    <message>
        <source>Extracted to %1. %2</source>
        <translation>Entpackt nach %1. %2</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Done with errors</source>
        <translation>Mit Fehlern abgeschlossen</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Details &lt;&lt;</source>
        <translation>Details &lt;&lt;</translation>
    </message>
    <message>
        <source>Details &gt;&gt;</source>
        <translation>Details &gt;&gt;</translation>
    </message>
    <message>
        <source>Are you sure you want to cancel extracting?</source>
        <translation>Möchten Sie das Entpacken wirklich abbrechen?</translation>
    </message>
</context>
<context>
    <name>vel::ui::TfmFileProperties</name>
    <message>
        <source>Pages</source>
        <translation>Seiten</translation>
    </message>
    <message>
        <source>%1 Properties</source>
        <translation>Eigenschaften von %1</translation>
    </message>
    <message>
        <source>Multiple items selected</source>
        <translation>Mehrere Objekte ausgewählt</translation>
    </message>
    <message>
        <source>%1 cluster(s)</source>
        <translation>%1 Cluster</translation>
    </message>
</context>
<context>
    <name>vel::ui::TfmMain</name>
    <message>
        <source>More Menus</source>
        <translation>Weitere Menüs</translation>
    </message>
    <message>
        <source>Use the File &gt; Open menu command to open a disk image file, or create a new disk image using the Image &gt; Capture commands.</source>
        <translation>Öffnen Sie eine Abbilddatei mit Datei &gt; Öffnen oder erstellen Sie ein neues Datenträgerabbild mit den Befehlen unter Abbild &gt; Aufnehmen.</translation>
    </message>
    <message>
        <source>Use the File &gt; Open menu command to open a disk image file.</source>
        <translation>Öffnen Sie eine Abbilddatei mit Datei &gt; Öffnen.</translation>
    </message>
    <message>
        <source>Reading folder contents. Please wait...</source>
        <translation>Ordnerinhalt wird gelesen. Bitte warten …</translation>
    </message>
    <message>
        <source>No file system found in &apos;%1&apos;.</source>
        <translation>In »%1« wurde kein Dateisystem gefunden.</translation>
    </message>
    <message>
        <source>Unable to open the file: access is denied.
Please close any programs which may use this file.</source>
        <translation>Die Datei kann nicht geöffnet werden: Zugriff verweigert.
Bitte schließen Sie alle Programme, die diese Datei verwenden könnten.</translation>
    </message>
    <message>
        <source>The file format is not supported.</source>
        <translation>Das Dateiformat wird nicht unterstützt.</translation>
    </message>
    <message>
        <source>Cannot open %1: the file is damaged. See File Properties for more information.</source>
        <translation>%1 kann nicht geöffnet werden: Die Datei ist beschädigt. Näheres finden Sie in den Datei-Eigenschaften.</translation>
    </message>
    <message>
        <source>Cannot open %1: the temporary folder %2 cannot be made (%3).</source>
        <translation>%1 kann nicht geöffnet werden: Der temporäre Ordner %2 kann nicht angelegt werden (%3).</translation>
    </message>
</context>
<context>
    <name>vel::ui::TfmOpenProgress</name>
    <message>
        <source>%1 (%2 files read)</source>
        <translation>%1 (%2 Dateien gelesen)</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Wird geladen …</translation>
    </message>
    <message>
        <source>Do you want to open the image file partially?
Warning: files and folders may be shown incorrectly</source>
        <translation>Möchten Sie die Abbilddatei teilweise öffnen?
Warnung: Dateien und Ordner werden möglicherweise falsch angezeigt</translation>
    </message>
</context>
<context>
    <name>vel::ui::TfmOpenWith</name>
    <message>
        <source>Choose the program to open %1:</source>
        <translation>Wählen Sie das Programm, mit dem %1 geöffnet werden soll:</translation>
    </message>
    <message>
        <source>Choose a program</source>
        <translation>Programm wählen</translation>
    </message>
</context>
<context>
    <name>vel::ui::TfmOverwritePrompt</name>
    <message>
        <source>%1 already exists.
%2
</source>
        <translation>%1 ist bereits vorhanden.
%2
</translation>
    </message>
    <message>
        <source>
Existing file: </source>
        <translation>
Vorhandene Datei: </translation>
    </message>
    <message>
        <source>
Replace with: </source>
        <translation>
Ersetzen durch: </translation>
    </message>
    <message>
        <source>

Do you want to replace it?</source>
        <translation>

Möchten Sie sie ersetzen?</translation>
    </message>
</context>
</TS>
