# The JVM's output without the warnings -Xcheck:jni gives about the JDK's own
# font code: in JDK 17 its FreeType scaler calls back into Java without
# checking for an exception (sun.font.FreetypeFontScaler), which any text
# java.awt draws sets off. Only a warning whose first frame is sun.font's is
# left out, with its frames; every other line, and any warning about the
# game's own calls, passes through for ctest's failure pattern to find.
/^WARNING in native method:/ {
    if (held != "") print held
    held = $0
    next
}
held != "" {
    if ($0 ~ /^\tat sun\.font\./) {
        held = ""
        skipping = 1
        left_out++
        next
    }
    print held
    held = ""
}
skipping && /^\t(at |- )/ { next }
{ skipping = 0; print }
END {
    if (held != "") print held
    if (left_out) printf "(%d warnings about the JDK's own font code left out)\n", left_out
}
