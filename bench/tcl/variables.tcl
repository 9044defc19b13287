# Loop of 100000 passes that sets variables and reads them back.
for {set i 0} {$i < 100000} {incr i} {
    set a $i
    set b $a
    set c "$a $b"
}
puts $c
