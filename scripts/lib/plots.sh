# Sourced by scripts/bench: draws the benchmark tables as PNG plots.

# draw_plots TABLES OUT COMMIT: TABLES holds the Markdown tables the
# benchmarks wrote; OUT/per-call-ratio.png and OUT/lan-delivery.png are
# drawn from them, each titled with the COMMIT they were measured at.
draw_plots() {
  local tables=$1 out=$2 commit=$3 data
  data=$(mktemp -d)
  # Per-call pairs: "| send 64 B: ... | corvid | raw | median | Q1 to Q3 | ..."
  cat "$tables"/*.md | awk -F'|' -v dir="$data" '
    $2 ~ /^ (send|broadcast) [0-9]+ B:/ {
      split($2, words, " ")
      split($6, half, " to ")
      print words[2], $5, half[1], half[2] > (dir "/" words[1] ".dat")
    }'
  # LAN scale: "| hosts | side | sent | expected | delivered | ..."
  cat "$tables"/*.md | awk -F'|' -v dir="$data" '
    $2 ~ /^ [0-9]+ $/ && $3 ~ /^ (corvid|raw) $/ && $5 + 0 > 0 {
      gsub(/ /, "", $3)
      print $2 + 0, 100 * $6 / $5 > (dir "/" $3 ".dat")
    }'
  for series in send broadcast corvid raw; do
    [ -s "$data/$series.dat" ] || { echo "no $series figures to plot" >&2; rm -rf "$data"; return 1; }
  done
  gnuplot <<PLOT
set terminal png size 800,480
set termoption noenhanced
set grid
set key top left
set output "$out/per-call-ratio.png"
set title "Cost of each call next to the raw system call it makes, commit $commit"
set xlabel "data bytes"
set ylabel "corvid / raw: median and middle half of rounds"
set xrange [-100:2150]
set yrange [*<0.9:1.1<*]
set bars small
# The broadcasts' points sit a little to the right, so that both bars show.
plot "$data/send.dat" using 1:2:3:4 with yerrorlines title "_IPX_Send_Packet95 / sendto", \
     "$data/broadcast.dat" using (\$1 + 25):2:3:4 with yerrorlines \
       title "_IPX_Broadcast_Packet95 / sendto", \
     1.03 with lines linewidth 2 title "goal: at most 1.03"
set output "$out/lan-delivery.png"
set title "Broadcasts delivered at every host, 30 a second per host, commit $commit"
set xlabel "hosts on the LAN"
set ylabel "delivered, % of expected"
set xrange [0:*]
set yrange [*<95:100.5]
set key bottom left
# Where both deliver alike the lines coincide: raw's is drawn first, dashed
# with large open circles, and corvid's over it with small filled ones, so
# that both show.
plot "$data/raw.dat" using 1:2 with linespoints dashtype 2 pointtype 6 pointsize 2.5 \
       linewidth 2 title "raw sockets", \
     "$data/corvid.dat" using 1:2 with linespoints pointtype 7 pointsize 1 \
       linewidth 2 title "corvid"
PLOT
  rm -rf "$data"
}
