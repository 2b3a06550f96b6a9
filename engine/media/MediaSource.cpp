/*
 * Decides whether a media source can be opened by returning a reason against it, or an empty
 * string.
 */
#include "engine/media/MediaSource.h"

#include <cmath>

std::string UMediaSource::Validate() const {
  if (!std::isfinite(Duration) || Duration <= 0.f) return "its length is not a positive number of seconds";
  return {};
}

std::string UFileMediaSource::Validate() const {
  // Tested first, so this reason wins when the length is bad too.
  if (FilePath.empty()) return "it names no file";
  return UMediaSource::Validate();
}

QB_IMPLEMENT_CLASS(UMediaSource, QB_PACKAGE_MEDIA, CLASS_None) { C.Property("Duration", &ThisClass::Duration); }
QB_IMPLEMENT_CLASS(UFileMediaSource, QB_PACKAGE_MEDIA, CLASS_None) { C.Property("FilePath", &ThisClass::FilePath); }
