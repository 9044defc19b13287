# Counting loop of 100000 passes with one arithmetic assignment per pass.
set x 0
for {set i 0} {$i < 100000} {incr i} {
    set x [expr {$x + $i * 2}]
}
puts $x
