# Bash completion for zantype: the options; for HD0 and HD1 folders, files
# and whole-disk block devices (no FIFO, terminal or partition); file names
# for --log FILE, --backup PREFIX and --restore PREFIX (a folder with its
# slash, as bash adds it, for --backup DIR/ and to go on into for a
# folder's backup file after --restore); the drive letters A to Z for --unit
# LETTER; the two roles for --demote-to ROLE; the four sizes for
# --sector-size BYTES; for --set the numbers of the
# partitions whose role can change on the disks already named on the line
# (as the program itself lists them, in their order), then the roles after
# N= (zan only for 1 to 4, the partitions a PC boots from).
# Only bash's own compgen and compopt are used (and stat for a block
# device), so it works without the bash-completion helpers too.

# Replies that are words, not file names: no "/" after one that happens to
# name a folder, no quoting.
_zantype_words() {
  compopt +o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen "$@")
}

# What may serve as a disk: a folder to go on into, a file, or a block
# device that is a whole disk (sector 0 of a partition holds no table). A
# loop device is one only while a file is bound to it: its sysfs entry has
# loop/backing_file then.
_zantype_disks() {
  local name dev major minor sys
  COMPREPLY=()
  while IFS= read -r name; do
    if [[ -d $name || -f $name ]]; then
      COMPREPLY+=("$name")
    elif [[ -b $name ]]; then
      dev=$(stat -L -c '%t %T' -- "$name" 2>/dev/null) || continue
      read -r major minor <<<"$dev"
      sys=/sys/dev/block/$((16#$major)):$((16#$minor))
      [[ -e $sys/partition ]] && continue
      [[ -r $sys/uevent && $(<"$sys/uevent") == *DEVNAME=loop[0-9]* && ! -e $sys/loop/backing_file ]] &&
        continue
      COMPREPLY+=("$name")
    fi
  done < <(compgen -f -- "$1")
}

# The disks named on the line (every word but the one being completed that
# is neither an option nor an option's value), as the shell would pass them.
_zantype_named_disks() {
  local i word after_dashes=
  disks=()
  for ((i = 1; i < ${#COMP_WORDS[@]}; i++)); do
    ((i == COMP_CWORD)) && continue
    word=${COMP_WORDS[i]}
    if [[ -z $after_dashes ]]; then
      case $word in
      --) after_dashes=1 && continue ;;
      --unit | --log | --backup | --restore | --set | --demote-to | --lock-wait | --sector-size)
        # The value, and "=" when bash split "--unit=D" at it.
        [[ ${COMP_WORDS[i + 1]-} == = ]] && ((i++))
        ((i++))
        continue
        ;;
      -*) continue ;;
      esac
    fi
    # The quoting a word may still carry: 'a b', "a b", a\ b, ~/.
    if [[ $word == \'*\' || $word == \"*\" ]]; then
      word=${word:1:${#word}-2}
    else
      word=${word//\\/}
    fi
    [[ $word == \~/* ]] && word=$HOME/${word#\~/}
    [[ -n $word ]] && disks+=("$word")
  done
}

# The roles --set offers for partition number $1: a ZAN partition is one of
# 1 to 4, on disk 0x80, which a PC boots from.
_zantype_set_roles() {
  if [[ $1 =~ ^0*[1-4]$ ]]; then
    set_roles='zan read-only write-read'
  else
    set_roles='read-only write-read'
  fi
}

# The program that lists the partitions: the one on the line when it runs,
# else the one installed beside this file (PREFIX/sbin/zantype for
# PREFIX/share/bash-completion/completions/zantype), which a user's PATH
# may not hold.
_zantype_installed=${BASH_SOURCE[0]%/*}/../../../sbin/zantype
_zantype_program() {
  program=${COMP_WORDS[0]}
  if [[ $program == \~/* ]]; then
    program=$HOME/${program#\~/}
  fi
  if ! type -P -- "$program" >/dev/null && [[ -x $_zantype_installed ]]; then
    program=$_zantype_installed
  fi
}

# "N=" for each partition of the named disks whose role --set can change (a
# ZAN, read-only or write/read partition), from the program's own listing,
# in its order: 9 before 10, as bash would not sort them.
_zantype_partitions() {
  local disks number disk entry boot type role rest program
  _zantype_named_disks
  COMPREPLY=()
  ((${#disks[@]} > 0 && ${#disks[@]} <= 2)) || return 0
  compopt +o filenames -o nospace -o nosort 2>/dev/null
  _zantype_program
  while read -r number disk entry boot type role rest; do
    [[ $number =~ ^[0-9]+$ && $number == "$1"* ]] || continue
    case $role in
    ZAN | R-O | W/R) COMPREPLY+=("$number=") ;;
    esac
  done < <("$program" --list -- "${disks[@]}" 2>/dev/null)
}

_zantype() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local options='--unit --log --backup --restore --lock-wait --sector-size --list --json --set
    --demote-to --dry-run --help --version'
  local sector_sizes='512 1024 2048 4096'
  local roles='read-only write-read'
  local set_roles
  local letters='A B C D E F G H I J K L M N O P Q R S T U V W X Y Z'
  local prefix= i
  COMPREPLY=()
  # After "--" every word is a disk.
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      _zantype_disks "$cur"
      return 0
    fi
  done
  # "--set 5=r" and "--set=5=r": the role after "=", whether bash split the
  # words at "=" or not. w: the words before the one being completed, with
  # "--set =" taken as "--set".
  local w=() j
  for ((j = 0; j < COMP_CWORD; j++)); do
    [[ ${COMP_WORDS[j]} == = && ${w[-1]-} == --set ]] || w+=("${COMP_WORDS[j]}")
  done
  if ((${#w[@]} > 2)) && [[ $cur == = && ${w[-1]} =~ ^[0-9]+$ && ${w[-2]} == --set ]]; then
    _zantype_set_roles "${w[-1]}"
    _zantype_words -W "$set_roles"
    return 0
  elif ((${#w[@]} > 3)) && [[ ${w[-1]} == = && ${w[-2]} =~ ^[0-9]+$ && ${w[-3]} == --set ]]; then
    _zantype_set_roles "${w[-2]}"
    _zantype_words -W "$set_roles" -- "${cur,,}"
    return 0
  fi
  # "--unit=D": bash splits the word at "=" (COMP_WORDBREAKS) or keeps it
  # whole; either way the value after "=" is what is being completed.
  if [[ $cur == = && $prev == --* ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == --unit=* || $cur == --log=* || $cur == --backup=* || $cur == --restore=* ||
    $cur == --demote-to=* || $cur == --set=* || $cur == --lock-wait=* || $cur == --sector-size=* ]]; then
    prev=${cur%%=*}
    prefix=$prev=
    cur=${cur#*=}
  fi
  case $prev in
  --unit)
    _zantype_words -P "$prefix" -W "$letters" -- "${cur^^}"
    return 0
    ;;
  --log | --backup | --restore)
    mapfile -t COMPREPLY < <(compgen -P "$prefix" -f -- "$cur")
    return 0
    ;;
  --demote-to)
    _zantype_words -P "$prefix" -W "$roles" -- "${cur,,}"
    return 0
    ;;
  --lock-wait)
    # A number of seconds: nothing to offer.
    return 0
    ;;
  --sector-size)
    _zantype_words -P "$prefix" -W "$sector_sizes" -- "$cur"
    return 0
    ;;
  --set)
    if [[ $cur =~ ^[0-9]+= ]]; then
      _zantype_set_roles "${cur%%=*}"
      _zantype_words -P "$prefix${cur%%=*}=" -W "$set_roles" -- "${cur#*=}"
    else
      _zantype_partitions "$cur"
      ((${#COMPREPLY[@]} > 0)) && [[ -n $prefix ]] && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
    fi
    return 0
    ;;
  esac
  if [[ $cur == -* ]]; then
    _zantype_words -W "$options" -- "$cur"
  else
    _zantype_disks "$cur"
  fi
  return 0
}
complete -o filenames -F _zantype zantype
