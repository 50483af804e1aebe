# Sourced by the benchmarks: the median of the numbers on standard input, one a line (the mean of the
# middle pair for an even count).
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
