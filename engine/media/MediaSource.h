#pragma once
// What a media player can open: a video named by content. Nothing is decoded;
// a source says where its video is and how long it plays, which is all the
// player needs to open it, run it through time and reach its end.
#include <string>

#include "engine/core/CoreMinimal.h"

inline constexpr const char* QB_PACKAGE_MEDIA = "/Script/MediaAssets";

class UMediaSource : public UObject {
 public:
  QB_CLASS(UMediaSource, UObject)
  // Seconds of one play-through; a source that is not longer than 0 cannot be opened.
  float Duration = 0.f;
  virtual std::string GetUrl() const { return {}; }
  // Why it cannot be opened, or empty.
  virtual std::string Validate() const;
};

// A video file shipped with the content ("Movies/Intro.mp4").
class UFileMediaSource : public UMediaSource {
 public:
  QB_CLASS(UFileMediaSource, UMediaSource)
  std::string FilePath;
  std::string GetUrl() const override { return FilePath.empty() ? std::string() : "file://" + FilePath; }
  std::string Validate() const override;
};
