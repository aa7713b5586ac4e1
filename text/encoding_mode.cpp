/*
 * Settles which encoding a text is read and written in, from the user's setting, the scan of its
 * bytes and the locale. parseEncodingMode yields the mode, which chooseReading and chooseWriting
 * take with a TextScan; the locale counts only in automatic mode, for a text with no high byte.
 */
#include "text/text_encoding.h"

#include <langinfo.h>
#include <locale.h>

#include "text/shown_value.h"
#include "text/text_internal.h"

using textDetail::sameName;

// ---- The mode ----

bool parseEncodingMode(const char* value, EncodingMode& mode, std::string* err) {
    struct ModeName {
        const char* name;
        EncodingMode mode;
    };
    static constexpr ModeName names[] = {
        {"", EncodingMode::automatic},
        {"auto", EncodingMode::automatic},
        {"GB2312", EncodingMode::gb2312},
        {"UTF-8", EncodingMode::utf8},
        {"UTF8", EncodingMode::utf8},
        {"GB18030", EncodingMode::gb18030},
        {"GBK", EncodingMode::gb18030},
        {"CP936", EncodingMode::gb18030},
        {"BIG5", EncodingMode::big5},
        {"CP950", EncodingMode::big5},
    };
    // An unset variable is treated as an empty one, which matches the first entry: automatic.
    if (value == nullptr) value = "";
    for (const ModeName& n : names) {
        if (sameName(value, n.name)) {
            mode = n.mode;
            return true;
        }
    }
    if (err)
        *err = std::string(encodingVariable) + ": unknown value \"" + shownValue(value) +
               "\" (use auto, GB2312, UTF-8, GB18030 or BIG5)";
    return false;
}


bool chooseReading(EncodingMode mode, const TextScan& scan, TextEncoding& reading) {
    switch (mode) {
    case EncodingMode::gb2312: reading = TextEncoding::gb2312; return true;
    // `reading` is set even when the answer is false, so check the return value first.
    case EncodingMode::utf8: reading = TextEncoding::utf8; return scan.valid;
    case EncodingMode::gb18030: reading = TextEncoding::gb18030; return true;
    case EncodingMode::big5: reading = TextEncoding::big5; return true;
    case EncodingMode::automatic: break;
    }
    reading = scanSaysUtf8(scan) ? TextEncoding::utf8 : TextEncoding::gb2312;
    return true;
}

TextEncoding chooseWriting(EncodingMode mode, const TextScan& scan, bool localeUtf8) {
    switch (mode) {
    case EncodingMode::gb2312: return TextEncoding::gb2312;
    case EncodingMode::utf8: return TextEncoding::utf8;
    case EncodingMode::gb18030: return TextEncoding::gb18030;
    case EncodingMode::big5: return TextEncoding::big5;
    case EncodingMode::automatic: break;
    }
    // Tests the same two flags as chooseReading, so a text with high bytes goes back in the
    // encoding chosen there.
    if (scan.highByte) return scan.valid ? TextEncoding::utf8 : TextEncoding::gb2312;
    // A pure ASCII text is read as GB2312, yet under a UTF-8 locale it is written as UTF-8.
    return localeUtf8 ? TextEncoding::utf8 : TextEncoding::gb2312;
}

bool localeWritesUtf8() {
    locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return false;  // as setlocale would leave it: the C locale
    const char* codeset = ::nl_langinfo_l(CODESET, user);
    // Compared before freelocale, because the string may belong to the locale object.
    bool utf8 = codeset != nullptr && (sameName(codeset, "UTF-8") || sameName(codeset, "UTF8"));
    ::freelocale(user);
    return utf8;
}

