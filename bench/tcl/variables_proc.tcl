# Setting and reading variables inside a procedure.
proc run {} {
    for {set i 0} {$i < 100000} {incr i} {
        set a $i
        set b $a
        set c "$a $b"
    }
    return $c
}
puts [run]
