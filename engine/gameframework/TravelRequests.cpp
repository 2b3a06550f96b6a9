/*
 * Passes travel requests to one process-wide set of handlers, answering false when the needed one
 * is unset.
 */
#include "engine/gameframework/TravelRequests.h"

namespace {
FTravelHandlers& Handlers() {
  static FTravelHandlers H;
  return H;
}
}  // namespace

namespace FTravelRequests {
// Replaces the whole set: a member left empty in H refuses its requests from then on.
void SetHandlers(FTravelHandlers H) { Handlers() = std::move(H); }

bool MapExists(const std::string& MapName) { return Handlers().MapExists && Handlers().MapExists(MapName); }

bool OpenLevel(UGameInstance* GI, const std::string& URL) {
  return GI && !URL.empty() && Handlers().OpenLevel && Handlers().OpenLevel(GI, URL);
}

bool ClientTravel(UGameInstance* GI, const std::string& URL) {
  return GI && !URL.empty() && Handlers().ClientTravel && Handlers().ClientTravel(GI, URL);
}
}  // namespace FTravelRequests
