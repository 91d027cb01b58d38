#!/usr/bin/env bash
# A normal user captures and writes a loop device through UDisks2 and polkit,
# on a private system bus (DBUS_SYSTEM_BUS_ADDRESS names its own socket, never
# the machine's): dbus-daemon, polkitd with a rule for the user "nobody" (its
# rules folder bound over in a mount namespace of its own), and udisksd with a
# udev record made for the loop device alone (a private /run). The device node
# is root's only, so every byte goes through the descriptor UDisks2 hands over.
# Another user (daemon, uid 1), without a rule, is refused with the message
# naming UDisks2.
# Needs root; exits 77 (skipped) with the reason when something is missing.
# Usage: udisks-normal-user.sh VELLICOR_CLI
set -u
cli="$1"
skip() { echo "skipped: $*"; exit 77; }
[[ $(id -u) == 0 ]] || skip "needs root to start the services and set up a loop device"
polkitd=$(ls /usr/lib/polkit-1/polkitd /usr/libexec/polkitd 2>/dev/null | head -1)
udisksd=$(ls /usr/libexec/udisks2/udisksd /usr/lib/udisks2/udisksd 2>/dev/null | head -1)
for tool in dbus-daemon busctl setpriv unshare losetup; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[[ -n $polkitd ]] || skip "polkitd is not installed (scripts/setup.sh installs polkitd)"
[[ -n $udisksd ]] || skip "udisksd is not installed (scripts/setup.sh installs udisks2)"
[[ -d /etc/polkit-1/rules.d ]] || skip "/etc/polkit-1/rules.d is missing: polkitd has no rules folder to stand in for"

work=$(mktemp -d)
chmod 755 "$work"
pids=()
loop=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  [[ -n $loop ]] && losetup -d "$loop"
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/bus"
dbus-daemon --config-file="$work/bus.conf" --nofork >"$work/dbus.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -S $work/bus ]] && break; sleep 0.1; done
[[ -S $work/bus ]] || skip "the private bus did not start: $(cat "$work/dbus.log")"

mkdir "$work/rules"
cat >"$work/rules/10-vellicor-test.rules" <<'RULE'
polkit.addRule(function(action, subject) {
  if (action.id.indexOf("org.freedesktop.udisks2.") == 0 && subject.user == "nobody") return polkit.Result.YES;
});
RULE
chmod -R a+rX "$work/rules"
unshare --mount sh -c "mount --bind '$work/rules' /etc/polkit-1/rules.d && exec '$polkitd' --no-debug" \
  >"$work/polkitd.log" 2>&1 &
pids+=($!)

truncate -s 4M "$work/backing.img"
loop=$(losetup --find --show "$work/backing.img") || skip "no loop device could be set up"
head -c 4194304 /dev/urandom >"$work/source.img"
dd if="$work/source.img" of="$loop" bs=1M conv=fsync status=none
chmod 600 "$loop"
number=$(cat "/sys/block/${loop##*/}/dev")
unshare --mount sh -c "mount -t tmpfs tmpfs /run && mkdir -p /run/udev/data &&
  printf 'I:1\nG:systemd\nQ:systemd\nV:1\n' >/run/udev/data/b$number && exec '$udisksd'" >"$work/udisksd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  busctl --address="$DBUS_SYSTEM_BUS_ADDRESS" tree org.freedesktop.UDisks2 2>/dev/null | grep -q "block_devices/${loop##*/}$" && break
  sleep 0.1
done
busctl --address="$DBUS_SYSTEM_BUS_ADDRESS" tree org.freedesktop.UDisks2 2>/dev/null | grep -q "block_devices/${loop##*/}$" ||
  skip "udisksd did not list $loop: $(tail -3 "$work/udisksd.log")"
busctl --address="$DBUS_SYSTEM_BUS_ADDRESS" status org.freedesktop.PolicyKit1 >/dev/null 2>&1 ||
  skip "polkitd did not start: $(tail -3 "$work/polkitd.log")"

getent passwd 1 >/dev/null || skip "no user of uid 1 (daemon) to be refused"
mkdir "$work/out"
chmod 777 "$work/out"
as() { setpriv --reuid="$1" --regid="$1" --clear-groups "${@:2}" </dev/null; }
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi; }

as 65534 "$cli" capture "$loop" "$work/out/copy.img" --quiet 2>"$work/capture.err"
check "nobody captures $loop through UDisks2" "cmp -s '$work/source.img' '$work/out/copy.img'"
head -c 4194304 /dev/urandom >"$work/out/new.img"
chmod 644 "$work/out/new.img"
as 65534 "$cli" write "$work/out/new.img" "$loop" --yes --quiet 2>"$work/write.err"
check "nobody writes $loop through UDisks2" "cmp -s '$work/out/new.img' '$loop'"
as 1 "$cli" capture "$loop" "$work/out/refused.img" --quiet 2>"$work/refused.err"
check "another user (daemon), without a rule, is refused, UDisks2 and polkit named first" \
  "grep -q 'The disk service (UDisks2) refused to open it' '$work/refused.err' && [[ ! -e '$work/out/refused.img' ]]"
[[ $fail == 0 ]] || { cat "$work"/*.err; exit 1; }
