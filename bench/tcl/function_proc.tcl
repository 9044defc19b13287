# Calling a user function from a loop inside a procedure.
proc add {a b} {
    return [expr {$a + $b}]
}
proc run {} {
    set s 0
    for {set i 0} {$i < 100000} {incr i} {
        set s [add $s $i]
    }
    return $s
}
puts [run]
