#!/bin/sh
# Fails when a stretch of a .COM is not 8086 code: it is disassembled as
# 8086 code and every instruction an 8086 lacks is reported (operand- and
# address-size prefixes, FS and GS, 0Fh opcodes, the 80186's and 80286's
# additions: push and imul with an immediate, shifts and rotates by an
# immediate count, pusha/popa, enter/leave, bound, ins/outs, arpl).
#
#   check-8086.sh COM ELF FROM TO   the .COM from symbol FROM up to symbol TO
#                                   of its ELF image (the .COM starts at 100h);
#                                   a jump at FROM (over data, such as a
#                                   banner) is followed, and the check goes
#                                   on where it lands
#   check-8086.sh --self-test       the check itself, on tables of good and
#                                   bad instruction bytes
set -eu

# check FILE VMA START STOP: 0 when every instruction in [START, STOP) is
# 8086 code and the disassembly covers the stretch exactly.
check() {
    objdump -D -b binary -m i8086 --adjust-vma="$2" --insn-width=16 \
            --start-address="$3" --stop-address="$4" "$1" |
    awk -v stop="$(($4))" -v start="$(($3))" '
        function hex(s) { return ("0x" s) + 0 }
        /^ *[0-9a-f]+:\t/ {
            split($0, f, "\t")
            at = f[1]; sub(/^ */, "", at); sub(/:$/, "", at)
            n = split(f[2], b, " ")
            if (n == 0) next
            if (hex(at) != next_at && count > 0) { print "gap at " at; bad = 1 }
            next_at = hex(at) + n
            count++
            i = 1
            while (i < n && b[i] ~ /^(26|2e|36|3e|f0|f2|f3)$/) i++
            op = b[i]; modrm = (i < n) ? hex(b[i + 1]) : 0
            why = ""
            if (op ~ /^(66|67)$/) why = "operand- or address-size prefix"
            else if (op ~ /^(64|65)$/) why = "FS or GS"
            else if (op == "0f") why = "0Fh opcode"
            else if (op ~ /^(60|61)$/) why = "pusha/popa"
            else if (op == "62") why = "bound"
            else if (op == "63") why = "arpl"
            else if (op ~ /^(68|6a)$/) why = "push of an immediate"
            else if (op ~ /^(69|6b)$/) why = "imul with an immediate"
            else if (op ~ /^6[c-f]$/) why = "ins/outs"
            else if (op ~ /^(c0|c1)$/) why = "shift or rotate by an immediate count"
            else if (op ~ /^(c8|c9)$/) why = "enter/leave"
            else if (op ~ /^(8c|8e)$/ && int(modrm / 8) % 8 >= 4) why = "FS or GS"
            else if (f[3] ~ /bad/) why = "no instruction"
            if (why != "") { print "not 8086 code at " at ": " f[3] " (" why ")"; bad = 1 }
        }
        END {
            if (count == 0) { print "nothing disassembled"; exit 1 }
            if (next_at != stop) { printf "the disassembly ends at %x, not at %x\n", next_at, stop; exit 1 }
            exit bad
        }'
}

# check_entry FILE VMA START STOP: as check, but an unconditional jump at
# START (EBh or E9h, both 8086 code) is followed first: the stretch checked
# is the one from where it lands up to STOP, which it must not pass.
check_entry() {
    byte() { od -An -tu1 -j $(($1 - $2)) -N1 "$3" | tr -d ' '; }
    at=$(($3))
    op=$(byte "$at" "$2" "$1")
    case "$op" in
        235) rel=$(byte $((at + 1)) "$2" "$1"); [ "$rel" -lt 128 ] || rel=$((rel - 256))
             lands=$((at + 2 + rel)) ;;
        233) rel=$(($(byte $((at + 1)) "$2" "$1") + 256 * $(byte $((at + 2)) "$2" "$1")))
             [ "$rel" -lt 32768 ] || rel=$((rel - 65536))
             lands=$((at + 3 + rel)) ;;
        *) check "$1" "$2" "$3" "$4"; return ;;
    esac
    if [ "$lands" -le "$at" ] || [ "$lands" -ge $(($4)) ]; then
        printf 'the jump at %x lands at %x, outside the stretch up to %x\n' "$at" "$lands" $(($4))
        return 1
    fi
    printf 'the jump at %x lands at %x\n' "$at" "$lands"
    check "$1" "$2" "$lands" "$4"
}

# check_bytes HEX...: the check (following a jump at the start) on a file
# of these bytes.
check_bytes() {
    file=$(mktemp)
    printf "$(printf '\\%03o' $(for h in "$@"; do echo $((0x$h)); done))" >"$file"
    size=$(wc -c <"$file")
    status=0
    check_entry "$file" 0x100 0x100 $((0x100 + size)) >/dev/null || status=$?
    rm -f "$file"
    return $status
}

if [ "${1:-}" = "--self-test" ]; then
    failed=0
    # 8086 code: cld; pushf; pop ax; and ax,0FFFh; push ax; popf; shr al,cl;
    # shl ax,1; es: mov ax,[bx]; rep stosb; int 21h; mov es,ax
    if ! check_bytes fc 9c 58 25 ff 0f 50 9d d2 e8 d1 e0 26 8b 07 f3 aa cd 21 8e c0; then
        echo "self-test: 8086 code rejected"; failed=1
    fi
    # A jump over bytes that are no 8086 code ("Nodeglass", 1Ah), short and near.
    for jump in "eb 0a" "e9 0a 00"; do
        # shellcheck disable=SC2086
        if ! check_bytes $jump 4e 6f 64 65 67 6c 61 73 73 1a fc 9c 58; then
            echo "self-test: 8086 code after a jump ($jump) rejected"; failed=1
        fi
    done
    while read -r what bytes; do
        # shellcheck disable=SC2086
        if check_bytes $bytes; then echo "self-test: not caught: $what"; failed=1; fi
    done <<'TABLE'
xor_eax        66 31 c0
addr32         67 8b 00
movzx          0f b6 c0
push_imm16     68 34 12
push_imm8      6a 01
imul_imm8      6b c0 03
imul_imm16     69 c0 03 00
shl_ax_2       c1 e0 02
shl_al_2       c0 e0 02
pusha          60
popa           61
enter          c8 04 00 00
leave          c9
bound          62 06 00 01
insb           6c
outsw          6f
fs_load        64 8b 07
rep_outsb      f3 6e
mov_fs_ax      8e e0
mov_ax_gs      8c e8
jump_to_386    eb 01 1a 66 31 c0
near_to_386    e9 02 00 1a 1a 0f b6 c0
jump_back      eb fe fc
jump_past_end  eb 05 fc fc
TABLE
    [ $failed -eq 0 ] && echo "self-test passed"
    exit $failed
fi

[ $# -eq 4 ] || { echo "usage: $0 COM ELF FROM TO | --self-test" >&2; exit 2; }
addr() {
    a=$(nm "$1" | awk -v s="$2" '$3 == s { print "0x" $1 }')
    [ -n "$a" ] || { echo "no symbol $2 in $1" >&2; exit 2; }
    echo "$a"
}
from=$(addr "$2" "$3")
to=$(addr "$2" "$4")
[ $((to)) -gt $((from)) ] || { echo "$4 does not follow $3" >&2; exit 2; }
check_entry "$1" 0x100 "$from" "$to"
echo "$3 to $4 ($((from))-$((to - 1))): 8086 code"
