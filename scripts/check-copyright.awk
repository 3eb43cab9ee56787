# Reads a copyright file in Debian's machine-readable format (scripts/check-install.sh) and
# prints one line for each fault: a paragraph without its fields, a licence named but never
# given, one given twice or never named.
BEGIN { RS = ""; FS = "\n" }
{
  files = 0; copyright = 0; license = ""; text = 0; field = ""
  for (i = 1; i <= NF; i++) {
    line = $i
    if (line ~ /^[A-Za-z-]+:/) {
      field = substr(line, 1, index(line, ":") - 1)
      value = substr(line, index(line, ":") + 1); sub(/^ +/, "", value)
      if (field == "Files") files = 1
      if (field == "Copyright") copyright = 1
      if (field == "License") license = value
    } else if (line ~ /^ / && field == "License") {
      text = 1
    } else if (line !~ /^ /) {
      printf "paragraph %d: a line that is neither a field nor its continuation: %s\n", NR, line
    }
  }
  if (NR == 1) {
    if ($1 !~ /^Format: https:\/\/www\.debian\.org\/doc\/packaging-manuals\/copyright-format\/1\.0\//)
      print "the header does not start with the format's Format: line"
    next
  }
  if (license == "") { printf "paragraph %d has no License field\n", NR; next }
  if (files && !copyright) printf "paragraph %d (Files) has no Copyright field\n", NR
  if (text) {
    if (license in given) printf "the licence %s is given twice\n", license
    given[license] = NR
  }
  if (files) {
    n = split(license, names, / or | and |, /)
    for (j = 1; j <= n; j++) used[names[j]] = NR
  } else if (!text) {
    printf "paragraph %d: the licence %s has no text\n", NR, license
  }
}
END {
  for (name in used) if (!(name in given)) printf "the licence %s is named but its text is not given\n", name
  for (name in given) if (!(name in used)) printf "the licence %s is given but no file has it\n", name
}
