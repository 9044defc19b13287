# Choosing one of two branches inside a procedure.
proc run {} {
    set n 0
    for {set i 0} {$i < 100000} {incr i} {
        if {$i % 3 == 0} {
            set n [expr {$n + 1}]
        } else {
            set n [expr {$n + 2}]
        }
    }
    return $n
}
puts [run]
