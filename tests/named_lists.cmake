# The command line's form of a table of lists, for the checks run by `cmake -P`: entries
# "name=a,b,c" joined by "|" (a ";" would split the argument). Sets `out` to the names, in
# order, and `out_<name>` to each name's list.
function(read_named_lists text out)
  string(REPLACE "|" ";" entries "${text}")
  set(names "")
  foreach(entry IN LISTS entries)
    string(FIND "${entry}" "=" equals)
    string(SUBSTRING "${entry}" 0 ${equals} name)
    math(EXPR rest "${equals} + 1")
    string(SUBSTRING "${entry}" ${rest} -1 values)
    string(REPLACE "," ";" values "${values}")
    list(APPEND names "${name}")
    set("${out}_${name}" "${values}" PARENT_SCOPE)
  endforeach()
  set("${out}" "${names}" PARENT_SCOPE)
endfunction()
