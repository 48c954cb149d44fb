# Shared by bench/startup and bench/memory: the program and the bare WebKitGTK window, each started with a fresh
# home on a virtual display inside one private D-Bus session with a Secret Service already running.
# Sourced after `here` (the repository) is set; sets build (ASLT_BENCH_BUILD, else build/), work and size, and
# writes $work/static.html.
build=${ASLT_BENCH_BUILD:-$here/build}
work=$(mktemp -d /tmp/asltmm-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# A static page as large as the program's page (its files together), made of plain paragraphs.
size=0
for f in "$build"/web-dist/*; do
  size=$((size + $(stat -c %s "$f")))
done
python3 - "$work/static.html" "$size" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2])
head = "<!doctype html><html><head><meta charset='utf-8'><title>static</title></head><body><h1>ASLT Mod Manager</h1>"
para = "<p>" + "lorem ipsum dolor sit amet " * 10 + "</p>\n"
body = []
n = len(head) + len("</body></html>")
while n + len(para) < size:
    body.append(para)
    n += len(para)
open(path, "w").write(head + "".join(body) + "x" * (size - n) + "</body></html>")
PY

# Becomes the command with a home of its own, so nothing carries over between starts. Call it in a subshell (a
# pipeline or `&`): it replaces the shell it runs in, so the command's process id is the subshell's.
exec_with_fresh_home() {
  local home
  home=$(mktemp -d "$work/home.XXXXXX")
  mkdir -p "$home/run" && chmod 700 "$home/run"
  exec env HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/run" "$@"
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }

# A desktop session already runs its Secret Service; start one here so its start-up is not counted.
HOME="$work" eval "$(printf 'bench' | HOME="$work" gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
