/*
 * Looks the system's paper up through libpaper, with letter as the result until a lookup succeeds.
 */
#include "pages/paper_size.h"

#include <paper.h>

#include <cstdlib>

Paper systemPaper() {
    Paper found = letterPaper();
    if (::paperinit() != 0) return found;
    if (char* name = ::systempapername()) {
        if (const struct paper* info = ::paperinfo(name)) {
            found = Paper{::papername(info), ::paperpswidth(info), ::paperpsheight(info)};
        }
        // The caller owns the name that systempapername returns.
        std::free(name);
    }
    ::paperdone();
    return found;
}
