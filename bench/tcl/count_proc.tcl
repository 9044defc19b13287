# The counting loop inside a procedure, where Tcl compiles it with local variables.
proc run {} {
    set x 0
    for {set i 0} {$i < 100000} {incr i} {
        set x [expr {$x + $i * 2}]
    }
    return $x
}
puts [run]
