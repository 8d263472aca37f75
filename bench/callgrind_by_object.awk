# Instructions per loaded object (exclusive: each instruction counted once, in
# the object that executed it) from a callgrind profile; prints
# "INSTRUCTIONS OBJECT" lines.
#
# Object names are given once as "ob=(N) NAME" or "cob=(N) NAME" and later as
# "(N)" alone. A cost line right after "calls=" is the inclusive cost of that
# call, already counted in the callee, so it is skipped.
function object_name(s, id, rest) {
  if (match(s, /^\([0-9]+\)/)) {
    id = substr(s, RSTART, RLENGTH)
    rest = substr(s, RLENGTH + 2)
    if (rest != "")
      name[id] = rest
    return name[id]
  }
  return s
}
/^ob=/ { object = object_name(substr($0, 4)); next }
/^cob=/ { object_name(substr($0, 5)); next }
/^calls=/ { after_call = 1; next }
/^[0-9+*-]/ {
  if (after_call) {
    after_call = 0
    next
  }
  cost[object] += $2
  next
}
{ after_call = 0 }
END { for (o in cost) printf "%d %s\n", cost[o], o }
