# Loop of 100000 passes building a line of text from variables.
set v 7
for {set i 0} {$i < 100000} {incr i} {
    set j [expr {$i % 10}]
    set text "row $i col $j = $v"
}
puts $text
