#!/usr/bin/env bash
# The house's layers, checked from the sources: every include of a header of
# the project points to the same folder or to a lower layer, and the layers
# below the drawing include no OpenGL, GLUT or ImGui header.
#   core < platform, surface < sim < render, ui < app
# Prints every include that breaks the rule and fails if there is one.
set -euo pipefail
cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}"

rank() {
    case "$1" in
        core) echo 0 ;; platform | surface) echo 1 ;; sim) echo 2 ;;
        render | ui) echo 3 ;; app) echo 4 ;; *) echo -1 ;;
    esac
}

bad=0
for from in core platform surface sim render ui app; do
    [ -d "$from" ] || continue
    while IFS=: read -r file line text; do
        to="${text#*\"}"
        to="${to%%/*}"
        [ "$(rank "$to")" -ge 0 ] || continue  # not a header of the layers
        if [ "$to" != "$from" ] && [ "$(rank "$to")" -ge "$(rank "$from")" ]; then
            echo "$file:$line: $from includes a header of $to, which is not below it: $text"
            bad=1
        fi
    done < <(grep -rn --include='*.h' --include='*.cpp' -E '^\s*#\s*include\s*"' "$from" || true)
done

for from in core platform surface sim; do
    [ -d "$from" ] || continue
    while IFS= read -r hit; do
        echo "$hit: $from must not depend on OpenGL, GLUT or ImGui"
        bad=1
    done < <(grep -rn --include='*.h' --include='*.cpp' -E '^\s*#\s*include\s*[<"](GL/|imgui)' "$from" || true)
done

[ "$bad" -eq 0 ] && echo "every include points downward"
exit "$bad"
