#!/usr/bin/env bash
# Fetching N messages of about 50 KB (default 1000) from a local dovecot over
# IMAP with STARTTLS (started here on free ports with a throw-away
# certificate, ended at the end by its pid), in the same run:
#   ClientInbox (one connection for the run, message files and attachments)
#   vs a loop of curl calls fetching the same messages to files
# and ClientInbox's own parsing and writing of the N messages alone; then one
# mail with 10,000 attachments of 700 bytes (once with 10,000 names, once
# all of one name) saved by ClientInbox's saving path against munpack
# (goal: under 5 s; ours is on the disk when it ends, munpack's is not).
# Each figure is the median of RUNS runs (default 3). Not a test.
#
#   bench/inbox/run.sh [build-dir]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
N=${N:-1000}
RUNS=${RUNS:-3}
DRIVER=$BUILD/bench/bench_ftp_command
SAVE=$BUILD/bench/inbox_save
PLUGINS=$BUILD/bin/Plugins
for t in "$DRIVER" "$SAVE"; do [ -x "$t" ] || { echo "no $t: build the tree first" >&2; exit 1; }; done
for t in curl openssl python3 munpack /usr/sbin/dovecot; do command -v "$t" >/dev/null || { echo "$t is missing" >&2; exit 1; }; done

WORK=$(mktemp -d /tmp/corvane-inboxbench.XXXXXX)
SERVER_PID=
cleanup() {
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
IMAP_PORT=$(free_port)
mkdir -p "$WORK/base" "$WORK/state" "$WORK/mail/Maildir/"{new,cur,tmp} "$WORK/system" "$WORK/messages"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$WORK/key.pem" -out "$WORK/cert.pem" 2>/dev/null
echo 'bench:{PLAIN}bench' > "$WORK/passwd"

# The messages: a text part and a binary attachment, about 50 KB each.
python3 - "$WORK/messages" "$N" <<'PY'
import base64, os, sys
folder, n = sys.argv[1], int(sys.argv[2])
for i in range(1, n + 1):
    text = ("Line %d of the report.\r\n" % i) * 80
    data = base64.encodebytes(os.urandom(34000)).replace(b"\n", b"\r\n")
    msg = (b"From: Sender %d <sender%d@example.org>\r\nTo: bench@example.org\r\nSubject: Report %d\r\n"
           b"Date: Thu, 17 Dec 2026 06:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           b"Content-Type: multipart/mixed; boundary=sep\r\n\r\n--sep\r\n"
           b"Content-Type: text/plain; charset=UTF-8\r\n\r\n" % (i, i, i) + text.encode() +
           b"\r\n--sep\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
           b"Content-Disposition: attachment; filename=\"data%d.bin\"\r\n\r\n" % i + data + b"--sep--\r\n")
    with open(os.path.join(folder, "%05d.eml" % i), "wb") as f:
        f.write(msg)
PY
cp "$WORK/messages/"*.eml "$WORK/mail/Maildir/tmp/"
i=0
for f in "$WORK/mail/Maildir/tmp/"*.eml; do
    i=$((i + 1)); mv "$f" "$WORK/mail/Maildir/new/$((1700000000 + i)).M${i}P1.bench"
done

if [ "$(id -u)" = 0 ]; then
    LOGIN_USER=dovenull; INTERNAL_USER=dovecot; INTERNAL_GROUP=$(id -gn dovecot)
    MAIL_UID=$(id -u dovecot); MAIL_GID=$(id -g dovecot)
    chmod 755 "$WORK"; chown -R "$MAIL_UID:$MAIL_GID" "$WORK/mail"
else
    LOGIN_USER=$(id -un); INTERNAL_USER=$LOGIN_USER; INTERNAL_GROUP=$(id -gn)
    MAIL_UID=$(id -u); MAIL_GID=$(id -g)
fi
cat > "$WORK/dovecot.conf" <<CONF
base_dir = $WORK/base
state_dir = $WORK/state
log_path = $WORK/dovecot.log
instance_name = corvane-inboxbench-$$
listen = 127.0.0.1
protocols = imap
ssl = required
ssl_cert = <$WORK/cert.pem
ssl_key = <$WORK/key.pem
disable_plaintext_auth = yes
auth_mechanisms = plain login
passdb {
  driver = passwd-file
  args = $WORK/passwd
}
userdb {
  driver = static
  args = uid=$MAIL_UID gid=$MAIL_GID home=$WORK/mail
}
mail_location = maildir:~/Maildir
first_valid_uid = 0
first_valid_gid = 0
default_login_user = $LOGIN_USER
default_internal_user = $INTERNAL_USER
default_internal_group = $INTERNAL_GROUP
service anvil {
  chroot =
}
service imap-login {
  chroot =
  inet_listener imap {
    port = $IMAP_PORT
  }
  inet_listener imaps {
    port = 0
  }
}
service stats {
  unix_listener stats-reader {
    user = $INTERNAL_USER
  }
  unix_listener stats-writer {
    user = $INTERNAL_USER
  }
}
CONF
/usr/sbin/dovecot -F -c "$WORK/dovecot.conf" &
SERVER_PID=$!
for _ in $(seq 100); do (echo > "/dev/tcp/127.0.0.1/$IMAP_PORT") 2>/dev/null && break; sleep 0.1; done

export CORVANE_SYSTEM_DIR=$WORK/system CURL_CA_BUNDLE=$WORK/cert.pem
printf '[Mail]\nIncomingServer=127.0.0.1:%s\nIncomingProtocol=IMAP\nIncomingUser=bench\nIncomingPassword=bench\n' \
    "$IMAP_PORT" > "$WORK/system/registry.ini"

URL=imap://127.0.0.1:$IMAP_PORT/INBOX
now() { date +%s.%N; }
median() { sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
fresh() { rm -rf "$WORK/out" "$WORK/curl"; mkdir -p "$WORK/out" "$WORK/curl"; }
inbox() { "$DRIVER" "$PLUGINS" ClientInbox "$WORK/out" 0 0 1 Message.txt 0 1 2> "$WORK/inbox.err"; }
curl_loop() {
    for uid in $(seq "$N"); do
        curl -s --ssl-reqd --cacert "$WORK/cert.pem" -u bench:bench -o "$WORK/curl/$uid.eml" "$URL/;UID=$uid"
    done
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; medians of $RUNS runs; $N messages"
A=(); B=(); C=()
for _ in $(seq "$RUNS"); do
    fresh; A+=("$(inbox | tail -n 1)")
    [ "$(ls "$WORK/out" | wc -l)" -eq $((2 * N)) ] || { echo "ClientInbox wrote $(ls "$WORK/out" | wc -l) files" >&2; cat "$WORK/inbox.err" >&2; exit 1; }
    fresh; a=$(now); curl_loop; b=$(now); B+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b - a }')")
    [ "$(ls "$WORK/curl" | wc -l)" -eq "$N" ] || { echo "curl fetched $(ls "$WORK/curl" | wc -l) messages" >&2; exit 1; }
    fresh; C+=("$("$SAVE" "$WORK/messages" "$WORK/out")")
done
a=$(printf '%s\n' "${A[@]}" | median); b=$(printf '%s\n' "${B[@]}" | median); c=$(printf '%s\n' "${C[@]}" | median)
echo "fetch $N messages over IMAP:  ClientInbox ${a}s   curl loop ${b}s   ratio $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
echo "ClientInbox parsing and writing alone: ${c}s (goal: at most 2 s)"
# One mail, 10,000 attachments.
mkdir -p "$WORK/many-names" "$WORK/one-name"
python3 - "$WORK" <<'PY'
import base64, os, sys
for folder, same in (("many-names", False), ("one-name", True)):
    parts = [b"From: Scanner <scan@example.org>\r\nTo: bench@example.org\r\nSubject: Scans\r\n"
             b"Date: Thu, 17 Dec 2026 06:00:00 +0000\r\nMIME-Version: 1.0\r\n"
             b"Content-Type: multipart/mixed; boundary=sep\r\n\r\n--sep\r\nContent-Type: text/plain\r\n\r\nscans\r\n"]
    for i in range(10000):
        name = b"scan.pdf" if same else b"scan%05d.pdf" % i
        data = base64.encodebytes(os.urandom(700)).replace(b"\n", b"\r\n")
        parts.append(b"--sep\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                     b"Content-Disposition: attachment; filename=\"" + name + b"\"\r\n\r\n" + data)
    parts.append(b"--sep--\r\n")
    with open(os.path.join(sys.argv[1], folder, "mail.eml"), "wb") as f:
        f.write(b"".join(parts))
PY
for kind in many-names one-name; do
    D=(); E=()
    for _ in $(seq "$RUNS"); do
        rm -rf "$WORK/saved"; D+=("$("$SAVE" "$WORK/$kind" "$WORK/saved")")
        [ "$(ls "$WORK/saved" | wc -l)" -eq 10001 ] || { echo "ClientInbox saved $(ls "$WORK/saved" | wc -l) files" >&2; exit 1; }
        rm -rf "$WORK/saved"; mkdir "$WORK/saved"
        a=$(now); (cd "$WORK/saved" && munpack -q -t "$WORK/$kind/mail.eml" > /dev/null); b=$(now)
        E+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b - a }')")
    done
    d=$(printf '%s\n' "${D[@]}" | median); e=$(printf '%s\n' "${E[@]}" | median)
    echo "10,000 attachments ($kind): ClientInbox ${d}s   munpack ${e}s (goal: ClientInbox under 5 s)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
