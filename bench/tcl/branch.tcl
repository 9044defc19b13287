# Loop of 100000 passes choosing one of two branches.
set n 0
for {set i 0} {$i < 100000} {incr i} {
    if {$i % 3 == 0} {
        set n [expr {$n + 1}]
    } else {
        set n [expr {$n + 2}]
    }
}
puts $n
