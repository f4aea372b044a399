# bash completion for tessark
_tessark() {
  local cur prev cmd
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  local commands="info thumb audio factor flip rotate transpose transverse sample report"
  if [[ $COMP_CWORD -eq 1 ]]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi
  cmd=${COMP_WORDS[1]}
  case $prev in
    -o|--output|--files-from) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    -j|--jobs|--thumbnails) COMPREPLY=(); return ;;
    # Every extension a walk takes (a list: complete the part after the last comma).
    --ext)
      local done=${cur%"${cur##*,}"}
      COMPREPLY=($(compgen -P "$done" -W "jpg jpeg jpe jfif jif heic heif hif avif tif tiff dng nef nrw cr2 arw srf sr2 pef orf rw2 srw 3fr erf mef mos dcr kdc iiq png webp" -- "${cur##*,}"))
      return ;;
    --copy) COMPREPLY=($(compgen -W "all exif none" -- "$cur")); return ;;
  esac
  local opts="--help"
  case $cmd in
    info) opts="--json --csv -r --recursive --ext --files-from -0 --null -j --jobs -q --quiet --help" ;;
    thumb) opts="-o --output --hide --show --keep-mtime -r --recursive -j --jobs -q --quiet --help" ;;
    audio) opts="-o --output --help" ;;
    flip) opts="--vertical --perfect --copy --keep-mtime --help" ;;
    rotate) opts="--auto -o --output --perfect --copy --keep-mtime --help" ;;
    transpose|transverse) opts="--perfect --copy --keep-mtime --help" ;;
    report) opts="-o --output --json-summary --thumbnails --files-from -0 --null -j --jobs -q --quiet --help" ;;
    factor|sample) opts="--help" ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$opts" -- "$cur"))
  elif [[ $cmd == rotate && $prev != --auto && $COMP_CWORD -ge 4 && ${COMP_WORDS[*]} != *--auto* ]]; then
    COMPREPLY=($(compgen -W "90 180 270" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -o filenames -F _tessark tessark
