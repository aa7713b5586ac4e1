// For tests only: whether a print takes a second thread depends on the
// machine and the text's length, which would leave one of the two ways
// untried on most machines and every short text.
#pragma once

enum class SecondThread { asTheMachineAllows, never, always };

// Sets the choice for the work after it; returns the one before, to put
// back.
SecondThread chooseSecondThreadForTest(SecondThread choice);
