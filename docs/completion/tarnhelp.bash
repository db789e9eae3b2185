# SPDX-License-Identifier: MIT
# bash completion for tarnhelp and tarnview. The commands and options are those that
# 'tarnhelp --help', 'tarnhelp COMMAND --help' and 'tarnview --help' list; the install test
# compares them. After a help file, topic names come from 'tarnhelp list --names'.

_tarnhelp_options() {
  case $1 in
    info | check) echo "--json" ;;
    list) echo "--json --jsonl --names" ;;
    dump) echo "--json --jsonl --codepage" ;;
    show) echo "--plain --raw --json --list --no-pager --codepage" ;;
    search) echo "-n -c --count -l --json --jsonl -H --with-filename --no-filename --jobs --no-index --codepage" ;;
    build) echo "-o --no-keywords --no-huffman --fast --jobs --translit --codepage --werror --quiet --json" ;;
    index) echo "--prune --jobs --verify" ;;
    decompile) echo "-o --codepage" ;;
    export) echo "--html --markdown --text --single --title" ;;
    import) echo "--from --split-level --name -o --json" ;;
  esac
}

# The values an option takes from a fixed set, or nothing for an option without such a set.
_tarnhelp_values() {
  case $1 in
    --from) echo "markdown man info text ascii" ;;
    --split-level) echo "1 2 3 4 5 6" ;;
    --codepage) echo "437 737 775 850 852 855 857 860 861 862 863 864 865 866 869" ;;
  esac
}

# Adds to COMPREPLY the topic names, beginning with $1, of the help files among the
# remaining arguments.
_tarnhelp_topic_names() {
  local prefix=$1 word name
  local -a files=()
  shift
  for word in "$@"; do
    word=${word/#\~\//$HOME/}
    [[ $word != -* && -f $word ]] && files+=("$word")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  while IFS= read -r name; do
    [[ $name == "$prefix"* ]] && COMPREPLY+=("$name")
  done < <(tarnhelp list --names -- "${files[@]}" 2>/dev/null)
}

_tarnhelp() {
  local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
  local commands="info list show dump search index check build decompile export import help"
  COMPREPLY=()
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
  # --option=value arrives as one word, or as three when COMP_WORDBREAKS holds "=".
  local option=$previous
  if [[ $current == --*=* ]]; then
    option=${current%%=*} current=${current#*=}
  elif [ "$current" = "=" ]; then
    current=""
  elif [ "$previous" = "=" ] && [ "$COMP_CWORD" -ge 2 ]; then
    option=${COMP_WORDS[COMP_CWORD-2]}
  fi
  local values
  values=$(_tarnhelp_values "$option")
  if [ -n "$values" ]; then
    mapfile -t COMPREPLY < <(compgen -W "$values" -- "$current")
    return
  fi
  # The value of an option: a file or folder to write, or nothing to offer.
  case $option in
    -o | --html | --markdown | --text)
      mapfile -t COMPREPLY < <(compgen -f -- "$current")
      return ;;
    --jobs | --title)
      return ;;
  esac
  if [[ $current == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_tarnhelp_options "$command") --help" -- "$current")
    return
  fi
  # Sources for build, any document for import, help files for everything else, folders to
  # walk into; and for show, after a help file, its topic names.
  case $command in
    build) mapfile -t COMPREPLY < <(compgen -f -X '!*.src' -- "$current"; compgen -d -- "$current") ;;
    import) mapfile -t COMPREPLY < <(compgen -f -- "$current") ;;
    *) mapfile -t COMPREPLY < <(compgen -f -X '!*.hlp' -- "$current"; compgen -d -- "$current") ;;
  esac
  if [ "$command" = show ]; then
    _tarnhelp_topic_names "$current" "${COMP_WORDS[@]:2:COMP_CWORD-2}"
  fi
}

_tarnview() {
  local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()
  if [ "$previous" = --codepage ]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_tarnhelp_values --codepage)" -- "$current")
    return
  fi
  if [[ $current == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "-u -h --help -V --version --codepage" -- "$current")
    return
  fi
  mapfile -t COMPREPLY < <(compgen -f -X '!*.hlp' -- "$current"; compgen -d -- "$current")
  _tarnhelp_topic_names "$current" "${COMP_WORDS[@]:1:COMP_CWORD-1}"
}

complete -o filenames -F _tarnhelp tarnhelp
complete -o filenames -F _tarnview tarnview
