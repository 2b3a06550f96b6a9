#pragma once
// What the start-up loaded, in a few lines for a person at a terminal.
#include <iosfwd>

class UGameInstance;

void PrintStartupReport(std::ostream& Out, UGameInstance* GI);
