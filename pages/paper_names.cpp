// The papers the suite knows by name, without the system's setting: the
// pages reader needs them, and it stays free of libpaper (the web page
// reads prints with it).
#include <strings.h>

#include <cmath>

#include "pages/paper_size.h"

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
    return false;
}

bool isA4(const Paper& paper) {
    return std::fabs(paper.widthPoints - a4.widthPoints) < 1.0 && std::fabs(paper.heightPoints - a4.heightPoints) < 1.0;
}
