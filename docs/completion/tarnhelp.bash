# bash completion for tarnhelp and tarnview.

_tarnhelp() {
  local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
  local commands="info list show dump search build decompile check index export import"
  if [ "$COMP_CWORD" -eq 1 ]; then
    mapfile -t COMPREPLY < <(compgen -W "$commands --help --version" -- "$current")
    return
  fi
  local command=${COMP_WORDS[1]} options=""
  case $command in
    info) options="--json" ;;
    list) options="--json --jsonl" ;;
    show) options="--plain --raw --json --list" ;;
    dump) options="--json --jsonl" ;;
    search) options="--json --jsonl -n --count -l --jobs --no-index" ;;
    build) options="-o --no-keywords --no-huffman --quiet --json --fast --jobs --werror --translit" ;;
    decompile) options="-o" ;;
    check) options="--json" ;;
    export) options="--html --markdown --text --single --title" ;;
    import) options="--from --split-level -o" ;;
  esac
  if [ "$previous" = "-o" ]; then
    mapfile -t COMPREPLY < <(compgen -f -- "$current")
    return
  fi
  if [[ $current == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options --help" -- "$current")
    return
  fi
  # Sources for build and import, help files for everything else; folders to walk into.
  local pattern='!*.hlp'
  case $command in
    build) pattern='!*.src' ;;
    import) pattern='' ;;
  esac
  if [ -n "$pattern" ]; then
    mapfile -t COMPREPLY < <(compgen -f -X "$pattern" -- "$current"; compgen -d -- "$current")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$current")
  fi
}

_tarnview() {
  local current=${COMP_WORDS[COMP_CWORD]}
  if [[ $current == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "-u --help --version" -- "$current")
    return
  fi
  mapfile -t COMPREPLY < <(compgen -f -X '!*.hlp' -- "$current"; compgen -d -- "$current")
}

complete -o filenames -F _tarnhelp tarnhelp
complete -o filenames -F _tarnview tarnview
