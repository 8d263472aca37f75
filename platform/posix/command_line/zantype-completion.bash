# Bash completion for zantype: the options, file names for HD0, HD1,
# --log FILE and --backup PREFIX, the drive letters A to Z for --unit LETTER,
# the two roles for --demote-to ROLE, the three roles after --set N=; nothing
# is offered for the N itself.
# Only bash's own compgen is used, so it works without the bash-completion
# helpers too.
_zantype() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local options='--unit --log --backup --list --json --set --demote-to --dry-run --help --version'
  local roles='read-only write-read'
  local set_roles='zan read-only write-read'
  local letters='A B C D E F G H I J K L M N O P Q R S T U V W X Y Z'
  local prefix= i
  COMPREPLY=()
  # After "--" every word is a disk.
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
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
    mapfile -t COMPREPLY < <(compgen -W "$set_roles")
    return 0
  elif ((${#w[@]} > 3)) && [[ ${w[-1]} == = && ${w[-2]} =~ ^[0-9]+$ && ${w[-3]} == --set ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$set_roles" -- "${cur,,}")
    return 0
  fi
  # "--unit=D": bash splits the word at "=" (COMP_WORDBREAKS) or keeps it
  # whole; either way the value after "=" is what is being completed.
  if [[ $cur == = && $prev == --* ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == --unit=* || $cur == --log=* || $cur == --backup=* || $cur == --demote-to=* ||
    $cur == --set=* ]]; then
    prev=${cur%%=*}
    prefix=$prev=
    cur=${cur#*=}
  fi
  case $prev in
  --unit)
    mapfile -t COMPREPLY < <(compgen -P "$prefix" -W "$letters" -- "${cur^^}")
    return 0
    ;;
  --log | --backup)
    mapfile -t COMPREPLY < <(compgen -P "$prefix" -f -- "$cur")
    return 0
    ;;
  --demote-to)
    mapfile -t COMPREPLY < <(compgen -P "$prefix" -W "$roles" -- "${cur,,}")
    return 0
    ;;
  --set)
    [[ $cur =~ ^[0-9]+= ]] &&
      mapfile -t COMPREPLY < <(compgen -P "$prefix${cur%%=*}=" -W "$set_roles" -- "${cur#*=}")
    return 0
    ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
  return 0
}
complete -o filenames -F _zantype zantype
