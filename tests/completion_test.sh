#!/usr/bin/env bash
# completion_test.sh FILE: the bash completion in FILE, as bash loads it for
# zantype, asked the way bash asks it (COMP_WORDS, COMP_CWORD), in a folder
# with a few files: options after "-", files for HD0, HD1 and --log, the
# letters A to Z for --unit, in both spellings of "--unit=", the roles for
# --demote-to and after --set N=.
set -euo pipefail
file=$(realpath "$1")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zantype-completion-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
touch hd0.img hd1.img 'with blank.img' events.log -- --log.img
mkdir images

# shellcheck source=/dev/null
source "$file"
function=$(complete -p zantype | sed -n 's/.*-F \([^ ]*\) zantype$/\1/p')
[ -n "$function" ] || { echo "no completion function for zantype: $(complete -p zantype)"; exit 1; }

failed=0
# expect "WORDS ..." "REPLY ..." : the last word is the one being completed;
# the replies are compared sorted, one per line.
expect() {
  local -a words
  read -r -a words <<<"$1"
  [[ $1 == *' ' ]] && words+=("")
  COMP_WORDS=(zantype "${words[@]}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function" zantype "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got want
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
  want=$(printf '%s\n' $2 | LC_ALL=C sort)
  if [ "$got" != "$want" ]; then
    echo "zantype $1<TAB>: got [${got//$'\n'/ }], want [${want//$'\n'/ }]"
    failed=1
  fi
}
letters='A B C D E F G H I J K L M N O P Q R S T U V W X Y Z'
expect '--' '--unit --log --backup --list --json --set --demote-to --dry-run --help --version'
expect '--l' '--log --list'
expect '--unit D --log=--l' '--log=--log.img'
expect '--v' '--version'
expect 'hd' 'hd0.img hd1.img'
expect 'hd0.img h' 'hd0.img hd1.img'
expect '--unit ' "$letters"
expect '--unit d' 'D'
expect '--unit = ' "$letters"
expect '--unit = e' 'E'
expect '--unit=' "$(printf -- '--unit=%s ' $letters)"
expect '--unit=q' '--unit=Q'
expect '--log e' 'events.log'
expect '--log = e' 'events.log'
expect '--log=ev' '--log=events.log'
expect '--backup ima' 'images'
expect '--backup=hd0' '--backup=hd0.img'
expect '--list --unit D i' 'images'
expect '--d' '--demote-to --dry-run'
expect '--set 3=zan --demote-to ' 'read-only write-read'
expect '--demote-to W' 'write-read'
expect '--demote-to=r' '--demote-to=read-only'
expect '--set ' ''
expect '--set 5=' '5=zan 5=read-only 5=write-read'
expect '--set 12=w' '12=write-read'
expect '--set 5 = ' 'zan read-only write-read'
expect '--set 5 = r' 'read-only'
expect '--set 5 = Z' 'zan'
expect '--set 5 =' 'zan read-only write-read'
expect '--set 5 = zan h' 'hd0.img hd1.img'
expect '--set = 3 = z' 'zan'
expect '--set=3=w' '--set=3=write-read'
expect '--set=' ''
# After "--" a word that starts with "--" is a file name.
expect '-- --l' '--log.img'
expect '-- h' 'hd0.img hd1.img'
# A name with a blank is one reply (bash quotes it, given -o filenames).
COMP_WORDS=(zantype w)
COMP_CWORD=1
"$function" zantype w zantype
[ "${#COMPREPLY[@]}" = 1 ] && [ "${COMPREPLY[0]}" = 'with blank.img' ] ||
  { echo "zantype w<TAB>: got ${COMPREPLY[*]}"; failed=1; }
complete -p zantype | grep -q -- '-o filenames' || { echo "not completed as file names"; failed=1; }
[ "$failed" = 0 ] && echo "bash completion: options, files, drive letters"
exit "$failed"
