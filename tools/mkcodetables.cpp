// mkcodetables: writes text/code_table_data.cpp, the code tables the text
// encodings keep as data, from the C library's GB18030, GB2312 and Big5
// decoders. Run once by hand when the tables are to change:
//
//   build/tools/mkcodetables text/code_table_data.cpp
//
// The programs never call iconv, so every build reads the same tables whatever
// its C library. Tables that fail their checks (no two GB18030 codes as one
// character; GB2312 cells as GB18030 reads them but for A1A4 and A1AA) are not written.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int gbLeads = 126;       // 0x81..0xFE
constexpr int gbTrails = 190;      // 0x40..0x7E, 0x80..0xFE
constexpr int big5Leads = 89;      // 0xA1..0xF9
constexpr int big5Trails = 157;    // 0x40..0x7E, 0xA1..0xFE
constexpr int gb2312Rows = 87;     // 0xA1..0xF7
constexpr int cells = 94;
constexpr uint32_t fourByteBmpCodes = 39420;  // 0x81308130..0x8431A439

// Empty when iconv refuses the bytes.
std::vector<uint32_t> decode(iconv_t converter, const std::vector<uint8_t>& bytes) {
    std::vector<char> in(bytes.begin(), bytes.end());
    char out[64];
    char* inAt = in.data();
    char* outAt = out;
    size_t inLeft = in.size(), outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return {};
    std::vector<uint32_t> characters((sizeof out - outLeft) / 4);
    std::memcpy(characters.data(), out, characters.size() * 4);
    return characters;
}

// 0 unless `bytes` read as exactly one character beyond ASCII.
uint32_t oneCharacter(iconv_t converter, const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> c = decode(converter, bytes);
    return c.size() == 1 && c[0] >= 0x80 ? c[0] : 0;
}

uint32_t oneBmpCharacter(iconv_t converter, const std::vector<uint8_t>& bytes) {
    uint32_t c = oneCharacter(converter, bytes);
    return c < 0x10000 ? c : 0;
}

int gbTrailByte(int index) { return index < 0x3F ? 0x40 + index : 0x41 + index; }
int big5TrailByte(int index) { return index < 0x3F ? 0x40 + index : 0x62 + index; }

void writeArray(std::ofstream& out, const char* declaration, const std::vector<uint32_t>& values, int digits) {
    out << declaration << " = {\n";
    for (size_t k = 0; k < values.size(); ++k) {
        char item[16];
        std::snprintf(item, sizeof item, "0x%0*X,", digits, static_cast<unsigned>(values[k]));
        out << (k % 12 == 0 ? "    " : " ") << item << (k % 12 == 11 || k + 1 == values.size() ? "\n" : "");
    }
    out << "};\n\n";
}

bool fail(const std::string& why) {
    std::fprintf(stderr, "mkcodetables: %s\n", why.c_str());
    return false;
}

bool makeTables(const char* path) {
    iconv_t gb18030 = iconv_open("UTF-32LE", "GB18030");
    iconv_t gb2312 = iconv_open("UTF-32LE", "GB2312");
    iconv_t big5 = iconv_open("UTF-32LE", "BIG5");
    if (gb18030 == reinterpret_cast<iconv_t>(-1) || gb2312 == reinterpret_cast<iconv_t>(-1) ||
        big5 == reinterpret_cast<iconv_t>(-1))
        return fail(std::string("iconv cannot read GB18030, GB2312 and BIG5: ") + std::strerror(errno));

    std::map<uint32_t, uint32_t> gbCodeOf;  // every GB18030 character, to check that none is read twice
    std::vector<uint32_t> twoByte;
    for (int lead = 0; lead < gbLeads; ++lead)
        for (int trail = 0; trail < gbTrails; ++trail) {
            uint32_t c = oneCharacter(gb18030, {static_cast<uint8_t>(0x81 + lead), static_cast<uint8_t>(gbTrailByte(trail))});
            twoByte.push_back(c);
            if (c >= 0x10000 && lead != 0xFE - 0x81)
                return fail("GB18030 reads a two-byte code past the plane outside row FE");
            if (c && !gbCodeOf.emplace(c, (0x81 + lead) << 8 | gbTrailByte(trail)).second)
                return fail("GB18030 reads two codes as one character");
        }

    // The BMP's four-byte codes as runs: (first code's index, first character, count).
    std::vector<uint32_t> runs;
    uint32_t previous = 0;
    for (uint32_t index = 0; index < fourByteBmpCodes; ++index) {
        uint32_t k = index;
        std::vector<uint8_t> code(4);
        code[3] = static_cast<uint8_t>(0x30 + k % 10), k /= 10;
        code[2] = static_cast<uint8_t>(0x81 + k % 126), k /= 126;
        code[1] = static_cast<uint8_t>(0x30 + k % 10), k /= 10;
        code[0] = static_cast<uint8_t>(0x81 + k);
        uint32_t c = oneCharacter(gb18030, code);
        if (c >= 0x10000) return fail("GB18030 reads a four-byte code of the plane past it");
        if (c && !gbCodeOf.emplace(c, index).second) return fail("GB18030 reads two codes as one character");
        if (c && previous && c == previous + 1) {
            ++runs.back();
        } else if (c) {
            runs.insert(runs.end(), {index, c, 1});
        }
        previous = c;
    }
    if (decode(gb18030, {0x90, 0x30, 0x81, 0x30}) != std::vector<uint32_t>{0x10000})
        return fail("GB18030's four-byte codes past the plane do not start at U+10000");

    // One bit per filled GB2312 cell of rows A1..A7 and B0..F7.
    std::vector<uint32_t> setBits(gb2312Rows * 3, 0);  // 94 bits a row, in three 32-bit words
    for (int row = 0; row < gb2312Rows; ++row) {
        uint8_t lead = static_cast<uint8_t>(0xA1 + row);
        if (lead >= 0xA8 && lead <= 0xAF) continue;
        for (int cell = 0; cell < cells; ++cell) {
            uint8_t trail = static_cast<uint8_t>(0xA1 + cell);
            uint32_t asGb2312 = oneCharacter(gb2312, {lead, trail});
            if (!asGb2312) continue;
            uint32_t asGb18030 = twoByte[(lead - 0x81) * gbTrails + (trail - 0x41)];
            bool dotOrDash = (lead == 0xA1 && trail == 0xA4 && asGb18030 == 0xB7) ||
                             (lead == 0xA1 && trail == 0xAA && asGb18030 == 0x2014);
            if (asGb18030 != asGb2312 && !dotOrDash)
                return fail("GB18030 reads a GB2312 code as another character");
            setBits[row * 3 + cell / 32] |= 1u << (cell % 32);
        }
    }

    std::vector<uint32_t> big5Table;
    for (int lead = 0; lead < big5Leads; ++lead)
        for (int trail = 0; trail < big5Trails; ++trail)
            big5Table.push_back(oneBmpCharacter(big5, {static_cast<uint8_t>(0xA1 + lead), static_cast<uint8_t>(big5TrailByte(trail))}));
    iconv_close(gb18030);
    iconv_close(gb2312);
    iconv_close(big5);

    std::ofstream out(path, std::ios::binary);
    out << "// The code tables, made by tools/mkcodetables from the C library's GB18030,\n"
           "// GB2312 and Big5 decoders. Do not edit: run the tool again.\n"
           "#include \"text/code_tables.h\"\n\n"
           "namespace textDetail {\n\n";
    writeArray(out, "const uint32_t gb18030TwoByte[gb18030Leads * gb18030Trails]", twoByte, 4);
    out << "// (first code's index among the four-byte codes, first character, count)\n";
    out << "const size_t gb18030FourByteRunCount = " << runs.size() / 3 << ";\n";
    writeArray(out, "const uint32_t gb18030FourByteRuns[]", runs, 5);
    out << "// 94 bits a row for rows A1..F7: the cells of the GB2312 set\n";
    writeArray(out, "const uint32_t gb2312SetCells[gb2312SetRows * 3]", setBits, 8);
    writeArray(out, "const uint16_t big5TwoByte[big5Leads * big5Trails]", big5Table, 4);
    out << "}  // namespace textDetail\n";
    if (!out.flush()) return fail(std::string(path) + ": " + std::strerror(errno));
    std::printf("%zu four-byte runs\n", runs.size() / 3);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkcodetables OUTPUT.cpp\n");
        return 2;
    }
    return makeTables(argv[1]) ? 0 : 1;
}
