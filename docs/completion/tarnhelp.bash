# bash completion for tarnhelp and tarnview. The commands and options are those that
# 'tarnhelp --help', 'tarnhelp COMMAND --help' and 'tarnview --help' list; the install test
# compares them.

_tarnhelp_options() {
  case $1 in
    info | check) echo "--json" ;;
    list) echo "--json --jsonl" ;;
    dump) echo "--json --jsonl --codepage" ;;
    show) echo "--plain --raw --json --list --codepage" ;;
    search) echo "-n -c --count -l --json --jsonl -H --with-filename --no-filename --jobs --no-index --codepage" ;;
    build) echo "-o --no-keywords --no-huffman --fast --jobs --translit --codepage --werror --quiet --json" ;;
    index) echo "--prune" ;;
    decompile) echo "-o --codepage" ;;
    export) echo "--html --markdown --text --single --title" ;;
    import) echo "--from --split-level -o --json" ;;
  esac
}

_tarnhelp() {
  local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
  local commands="info list show dump search index check build decompile export import help"
  if [ "$COMP_CWORD" -eq 1 ]; then
    mapfile -t COMPREPLY < <(compgen -W "$commands -h --help -V --version" -- "$current")
    return
  fi
  local command=${COMP_WORDS[1]}
  if [ "$command" = help ]; then
    [[ $current == -* ]] || mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$current")
    [[ $current == -* ]] && mapfile -t COMPREPLY < <(compgen -W "--help" -- "$current")
    return
  fi
  # The value of an option: a file or folder to write, a kind, or nothing to offer.
  case $previous in
    -o | --html | --markdown | --text)
      mapfile -t COMPREPLY < <(compgen -f -- "$current")
      return ;;
    --from)
      mapfile -t COMPREPLY < <(compgen -W "markdown man text ascii" -- "$current")
      return ;;
    --codepage)
      mapfile -t COMPREPLY < <(compgen -W "437 737 775 850 852 855 857 860 861 862 863 864 865 866 869" -- "$current")
      return ;;
    --jobs | --split-level | --title)
      COMPREPLY=()
      return ;;
  esac
  if [[ $current == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_tarnhelp_options "$command") --help" -- "$current")
    return
  fi
  # Sources for build, any document for import, help files for everything else; folders
  # to walk into.
  case $command in
    build) mapfile -t COMPREPLY < <(compgen -f -X '!*.src' -- "$current"; compgen -d -- "$current") ;;
    import) mapfile -t COMPREPLY < <(compgen -f -- "$current") ;;
    *) mapfile -t COMPREPLY < <(compgen -f -X '!*.hlp' -- "$current"; compgen -d -- "$current") ;;
  esac
}

_tarnview() {
  local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
  if [ "$previous" = --codepage ]; then
    mapfile -t COMPREPLY < <(compgen -W "437 737 775 850 852 855 857 860 861 862 863 864 865 866 869" -- "$current")
    return
  fi
  if [[ $current == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "-u -h --help -V --version --codepage" -- "$current")
    return
  fi
  mapfile -t COMPREPLY < <(compgen -f -X '!*.hlp' -- "$current"; compgen -d -- "$current")
}

complete -o filenames -F _tarnhelp tarnhelp
complete -o filenames -F _tarnview tarnview
