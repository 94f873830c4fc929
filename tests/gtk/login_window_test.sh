#!/usr/bin/env bash
# The login window driven from outside, as a user would: on the X display in $DISPLAY
# (with_xvfb.sh gives it one of its own), the test-only login harness (the real login gate against an in-process sandbox)
# is started from a copy in an empty folder, and xdotool types into it.
#
# Checks: the message for a missing style.dat comes first and Enter closes it; the client
# area is 1002 x 614 and centred; the focus starts in edtUserName; Tab goes edtUserName,
# edtPasswd, chk1, cbb1 and round again; Enter runs the check and a wrong password shows
# a box titled "错误"; the right password passes the gate. With a style.dat beside the
# program the message does not come, and the registration picture opens TFreg (555 x 521,
# "用户免费注册"). With the main server down, the check says so in a box titled "错误", the
# window is usable again afterwards, and choosing "备用服务器" logs in through the backup.
#
# Usage: login_window_test.sh HARNESS SCREENSHOT_DIR. Every wait is bounded; everything
# started here is stopped on exit. Screenshots stay in SCREENSHOT_DIR.
set -euo pipefail

harness=$1
screens=$2
fixtures=$(cd "$(dirname "$0")/../fixtures/branding" && pwd)
mkdir -p "$screens"
work=$(mktemp -d)
app_pid=""

# Stops the process $1 (if any) and reaps it.
stop() {
  if [ -n "$1" ]; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}

cleanup() {
  stop "$app_pid"
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$screens/failure.png" 2>/dev/null || true
  for log in "$work"/*/out "$work"/*/err; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 40 "$log" >&2; }
  done
  exit 1
}

# wait_until SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds.
wait_until() {
  local tries=$(($1 * 10))
  shift
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

window_of() { xdotool search --onlyvisible --classname "^$1\$" | head -n 1; }
has_window() { [ -n "$(window_of "$1")" ]; }
no_window() { [ -z "$(window_of "$1")" ]; }
log_has() { grep -qxF "$2" "$1/out"; }
geometry() { xwininfo -id "$1" | awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2}
  /Width/{w=$2} /Height/{h=$2} END{gsub(/ /,"",x); gsub(/ /,"",y); gsub(/ /,"",w); gsub(/ /,"",h);
  print w "x" h "+" x "+" y}'; }
# The FOCUS lines of the log from line $2 on, space-separated.
focus_since() { tail -n +"$2" "$1/out" | awk '$1=="FOCUS"{printf "%s ", $2}'; }
press() { xdotool windowfocus --sync "$1" && xdotool key --delay 50 "${@:2}"; }
type_text() { xdotool windowfocus --sync "$1" && xdotool type --delay 30 "$2"; }

# start_copy NAME [FILE...]: copies the harness into an empty folder (with the given
# files beside it: "NAME" an empty file, "NAME=FIXTURE" a copy of a branding fixture) and
# starts it there.
start_copy() {
  local dir=$work/$1
  shift
  mkdir -p "$dir"
  cp "$harness" "$dir/seo5-login-harness"
  local f
  for f in "$@"; do
    mkdir -p "$(dirname "$dir/${f%%=*}")"
    case $f in
      *=*) cp "$fixtures/${f#*=}" "$dir/${f%%=*}" ;;
      *) : >"$dir/$f" ;;
    esac
  done
  (cd / && exec env SEO5_HARNESS_TIMEOUT=90 "$dir/seo5-login-harness" >"$dir/out" 2>"$dir/err") &
  app_pid=$!
  wait_until 20 grep -q '^READY' "$dir/out" || fail "$1: the harness did not start"
}

stop_app() {
  stop "$app_pid"
  app_pid=""
}

# ---------------------------------------------------------------- display
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run me through with_xvfb.sh" >&2; exit 1; }
wait_until 10 xdpyinfo || fail "display $DISPLAY does not answer"

# ---------------------------------------------------------------- a fresh folder
app=$work/fresh
start_copy fresh

wait_until 20 has_window MessageBox || fail "no message for the missing style.dat"
box=$(window_of MessageBox)
[ "$(xdotool getwindowname "$box")" = "seo5" ] || fail "message title: $(xdotool getwindowname "$box")"
import -window root "$screens/missing-style-message.png"
press "$box" Return
wait_until 10 no_window MessageBox || fail "Enter did not close the message"

wait_until 20 has_window TFLogin || fail "no login window"
login=$(window_of TFLogin)
wait_until 10 log_has "$app" "WINDOW TFLogin" || fail "the harness did not see the login window"
[ "$(xdotool getwindowname "$login")" = "" ] || fail "caption not empty"
size=$(geometry "$login")
[ "$size" = "1002x614+139+93" ] || fail "login window geometry $size, want 1002x614 centred (+139+93)"
log_has "$app" "FOCUS edtUserName" || fail "focus does not start in edtUserName"
sleep 0.3
import -window root "$screens/login.png"

mark=$(($(wc -l <"$app/out") + 1))
press "$login" Tab Tab Tab Tab
wait_until 10 test "$(focus_since "$app" "$mark")" = "edtPasswd chk1 cbb1 edtUserName " ||
  fail "tab order: $(focus_since "$app" "$mark")"

type_text "$login" demo
press "$login" Tab
type_text "$login" wrong
wait_until 10 log_has "$app" "TEXT edtPasswd 5" || fail "the password did not reach edtPasswd"
log_has "$app" "TEXT edtUserName demo" || fail "the user name did not reach edtUserName"
mark=$(($(wc -l <"$app/out") + 1))
press "$login" Return
wait_until 20 has_window MessageBox || fail "Enter did not run the check"
box=$(window_of MessageBox)
[ "$(xdotool getwindowname "$box")" = "错误" ] || fail "wrong-password box title: $(xdotool getwindowname "$box")"
sleep 0.3
import -window root "$screens/wrong-password.png"
press "$box" Return
wait_until 10 no_window MessageBox || fail "Enter did not close the wrong-password box"
wait_until 10 test "$(focus_since "$app" "$mark" | awk '{print $NF}')" = "edtUserName" ||
  fail "focus after the wrong password: $(focus_since "$app" "$mark")"

press "$login" Tab  # into edtPasswd, which selects its text
type_text "$login" demo123
press "$login" Return
wait_until 20 log_has "$app" "GATE PASSED" || fail "the right password did not pass the gate"
log_has "$app" "OPENWB demo" || fail "open_wb was not called for demo"
wait "$app_pid" || fail "harness exit status $?"
app_pid=""

# ---------------------------------------------------------------- with a cached style
app=$work/styled
start_copy styled STYLE.DAT=style.dat skins/Icon.ico=several.ico skins/NLogin.jpg=login.jpg
wait_until 20 has_window TFLogin || fail "no login window with a style.dat"
no_window MessageBox || fail "the missing-style message came although STYLE.DAT is there"
login=$(window_of TFLogin)
sleep 0.3
import -window root "$screens/login-with-style.png"
read -r x y < <(xwininfo -id "$login" |
  awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2} END{print x+0, y+0}')
xdotool mousemove --sync $((x + 680)) $((y + 421)) click 1
wait_until 20 has_window TFreg || fail "the registration picture did not open TFreg"
reg=$(window_of TFreg)
[ "$(xdotool getwindowname "$reg")" = "用户免费注册" ] || fail "TFreg caption: $(xdotool getwindowname "$reg")"
size=$(geometry "$reg")
[ "${size%%+*}" = "555x521" ] || fail "TFreg geometry $size, want 555x521"
main_url=$(awk '$1=="READY"{print $2}' "$app/out")
wait_until 30 log_has "$app" "REGPAGE 200 ${main_url}Reg.Asp?uid=1001" ||
  fail "TFreg did not load the registration page: $(grep REGPAGE "$app/out" || true)"
sleep 0.5
import -window root "$screens/registration.png"
stop_app

# ---------------------------------------------------------------- main server down
app=$work/backup
SEO5_HARNESS_MAIN_DOWN=1 start_copy backup STYLE.DAT=style.dat skins/Icon.ico=one.ico skins/NLogin.jpg=login.jpg
wait_until 20 has_window TFLogin || fail "no login window with the main server down"
login=$(window_of TFLogin)
type_text "$login" demo
press "$login" Tab
type_text "$login" demo123
press "$login" Return
wait_until 20 has_window MessageBox || fail "no message for the unreachable main server"
box=$(window_of MessageBox)
[ "$(xdotool getwindowname "$box")" = "错误" ] || fail "unreachable box title: $(xdotool getwindowname "$box")"
sleep 0.3
import -window root "$screens/main-server-down.png"
press "$box" Return
wait_until 10 no_window MessageBox || fail "Enter did not close the unreachable box"
mark=$(($(wc -l <"$app/out") + 1))
press "$login" Tab Tab
wait_until 10 test "$(focus_since "$app" "$mark" | awk '{print $NF}')" = "cbb1" ||
  fail "the window is not usable after the failed check: $(focus_since "$app" "$mark")"
press "$login" Down  # "备用服务器"
sleep 0.3
press "$login" Return
wait_until 20 log_has "$app" "GATE PASSED" || fail "the backup server did not let demo in"
wait "$app_pid" || fail "harness exit status $?"
app_pid=""

echo "login window checks passed; screenshots in $screens"
