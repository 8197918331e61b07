# Requests/s of each route beside its limit, one panel per route and data set.
# gnuplot -e "data='latest.dat'; out='latest.png'; titles='a b ...'" chart.gp
set terminal pngcairo size 1600,900 font ",10"
set output out
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
set yrange [0:*]
set grid ytics
set key top left
set xlabel "connections"
set ylabel "requests/s"
set format y "%g"
n = words(titles)
rows = (n + 3) / 4
set multiplot layout rows, 4 title "Brindlet (release) vs its limits: dblimit for database routes, nginx for GET"
do for [i = 1:n] {
  set title word(titles, i) noenhanced
  plot data index (i - 1) using 2:xtic(1) title "server", '' index (i - 1) using 3 title (strstrt(word(titles, i), "banner") == 1 ? "nginx" : "dblimit")
}
unset multiplot
