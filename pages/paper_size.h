// The paper size, from the user's name for it or the system's setting
// (libpaper: PAPERSIZE, PAPERCONF, /etc/papersize).
#pragma once

#include <string>

struct Paper {
    std::string name;       // "letter", "a4", or the system's name for it
    double widthPoints;     // PostScript points, 72 an inch
    double heightPoints;
};

constexpr double pointsPerInch = 72.0;

const Paper& letterPaper();
const Paper& a4Paper();

// "letter" or "a4", in any case. Returns false for any other name.
bool paperNamed(const std::string& name, Paper& paper);

// The system's paper, or letter when it names none that libpaper knows.
Paper systemPaper();

// A4 within a point (the PCL page's left offset differs on it).
bool isA4(const Paper& paper);
