/*
 * Keeps two fixed sizes that serve the name lookup, the fallback for libpaper's answer and the A4
 * test.
 */
#include "pages/paper_size.h"

#include <paper.h>
#include <strings.h>

#include <cmath>
#include <cstdlib>

namespace {

const Paper letter{"letter", 612.0, 792.0};
// 210 x 297 mm.
const Paper a4{"a4", 210.0 / 25.4 * pointsPerInch, 297.0 / 25.4 * pointsPerInch};

}  // namespace

const Paper& letterPaper() { return letter; }
const Paper& a4Paper() { return a4; }

bool paperNamed(const std::string& name, Paper& paper) {
    for (const Paper* known : {&letter, &a4}) {
        if (::strcasecmp(name.c_str(), known->name.c_str()) != 0) continue;
        paper = *known;
        return true;
    }
    // The caller's paper is left untouched when no name matches.
    return false;
}

Paper systemPaper() {
    Paper found = letter;
    if (::paperinit() != 0) return found;
    if (char* name = ::systempapername()) {
        if (const struct paper* info = ::paperinfo(name)) {
            found = Paper{::papername(info), ::paperpswidth(info), ::paperpsheight(info)};
        }
        // The caller owns the string systempapername allocates.
        std::free(name);
    }
    ::paperdone();
    return found;
}

bool isA4(const Paper& paper) {
    // A4 is about 595.28 by 841.89 points here, so a size rounded to 595 by 842 still matches.
    return std::fabs(paper.widthPoints - a4.widthPoints) < 1.0 && std::fabs(paper.heightPoints - a4.heightPoints) < 1.0;
}
