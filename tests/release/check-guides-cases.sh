#!/usr/bin/env bash
# check-guides-cases.sh CHECKS FACTS DIR GUIDE...: the checks of the guides
# (check-facts.sh, check-names.sh, check-guide-words.sh in the directory
# CHECKS) pass each built GUIDE as it is and fail on a copy of it with one
# disagreement planted: a wait, a count of tries, a limit, an exit code in
# the text, in a table and in a manual page's EXIT STATUS, a figure left
# unfilled; a file named that the package does not hold; a build path or
# an unpacking word in the Linux guide. A case a row; DIR holds the copies.
set -euo pipefail
checks=$1 facts=$2 dir=$3
shift 3
export LC_ALL=C
rm -rf "$dir"
mkdir -p "$dir"
bad=0
cases=0

# plant NAME GUIDE WANT PERL: a copy of GUIDE changed by the perl
# substitution PERL (which must change it) gives WANT (pass or fail).
plant() {
  local name=$1 guide=$2 want=$3 change=$4 copy got
  copy=$dir/$name.$(basename "$guide")
  perl -0777 -pe "$change" "$guide" >"$copy"
  if [ "$want" = fail ] && cmp -s "$guide" "$copy"; then
    echo "case $name: '$change' does not change $(basename "$guide")" >&2
    bad=1
    return
  fi
  if "$checks/check-facts.sh" "$facts" "$copy" >"$copy.out" 2>&1; then got=pass; else got=fail; fi
  cases=$((cases + 1))
  if [ "$got" != "$want" ]; then
    echo "case $name: check-facts.sh said $got, not $want:" >&2
    cat "$copy.out" >&2
    bad=1
  fi
}

# All of them as they are.
cases=$((cases + 1))
"$checks/check-facts.sh" "$facts" "$@" >"$dir/unchanged.out" 2>&1 ||
  { echo "case unchanged: check-facts.sh fails the guides as built:" >&2; cat "$dir/unchanged.out" >&2; bad=1; }
for guide in "$@"; do
  case "$(basename "$guide")" in
    NODEGLAS.DOC)
      plant wait "$guide" fail 's/about 25 seconds/about 23 seconds/'
      plant tries "$guide" fail 's/tries 46 times/tries 45 times/'
      plant zared "$guide" fail 's/at most 60 characters/at most 64 characters/'
      plant entry_door "$guide" fail 's/^  Exit code 1\. CONFIG/  Exit code 2. CONFIG/m'
      plant entry_ngcheck "$guide" fail 's/shows DOS error 36, exit code 4/shows DOS error 36, exit code 5/'
      plant table "$guide" fail 's/^( +1) +2( +Version mismatch)/$1     4$2/m'
      plant unknown_code "$guide" fail 's/ends with exit code 3 \(section 6\)/ends with exit code 7 (section 6)/'
      ;;
    sysop-guide.md)
      plant tries "$guide" fail 's/all 46 tries/all 47 tries/'
      plant table "$guide" fail 's/^\| 1 \| Version mismatch/| 2 | Version mismatch/m'
      plant limit "$guide" fail 's/its first 60 bytes/its first 61 bytes/'
      plant unfilled "$guide" fail 's/(waits about\s+)25 s/$1\@LOCK_WAIT\@ s/'
      ;;
    nodeglass.1)
      plant wait "$guide" fail 's/about 30 s/about 35 s/'
      plant exit_status "$guide" fail 's/^\.B 1\n\.B CONFIG\.SL2/.B 3\n.B CONFIG.SL2/m'
      ;;
  esac
done

# The names: a text of a package that holds NODEGLAS.COM and NODEGLAS.DOC.
printf '%s\n' ./NODEGLAS.COM ./dos/NODEGLAS.DOC.gz >"$dir/held"
names_case() {
  local name=$1 want=$2 got
  printf "$3" >"$dir/$name.txt"
  if "$checks/check-names.sh" "the package" "$dir/held" 'Debian package' "NODEGLAS.COM NODEGLAS.DOC LICENSE nodeglass" \
       "$dir/$name.txt" >"$dir/$name.out" 2>&1; then got=pass; else got=fail; fi
  cases=$((cases + 1))
  if [ "$got" != "$want" ]; then
    echo "case $name: check-names.sh said $got, not $want: $(cat "$dir/$name.out")" >&2
    bad=1
  fi
}
names_case held pass 'Run NODEGLAS.COM; read NODEGLAS.DOC.\r\n'
names_case not_held fail 'The licence: MIT (LICENSE; LICENSE.TXT).\r\n'
names_case said_where pass 'The licence:\nLICENSE, in the Debian package.\n\nLICENSE again.\n'
names_case other_item fail '  * The licence: LICENSE.\n  * The Debian package holds the rest.\n'
names_case other_paragraph fail 'LICENSE.\n\nThe Debian package.\n'
names_case not_a_name pass 'Nodeglass, nodeglass.1 and /usr/bin/nodeglassd.\n'
names_case a_name fail 'Start nodeglass from the menu.\n'

# The words of the Linux guide.
for guide in "$@"; do
  [ "$(basename "$guide")" = sysop-guide.md ] || continue
  for change in '' 's/^(    mkbbs \/tmp\/demo-bbs)$/$1\n    build\/mkbbs \/tmp\/demo-bbs/m' \
                's/^(## A first run)$/$1\n\nUnpack the release archive first./m'; do
    want=fail
    [ -n "$change" ] || want=pass
    perl -0777 -pe "$change" "$guide" >"$dir/words.md"
    if "$checks/check-guide-words.sh" "$dir/words.md" 2>"$dir/words.out"; then got=pass; else got=fail; fi
    cases=$((cases + 1))
    [ "$got" = "$want" ] || { echo "case words '$change': said $got, not $want: $(cat "$dir/words.out")" >&2; bad=1; }
  done
done
echo "$cases cases"
exit $bad
