/*
 * Stores the mesh, materials and animation settings a component is given and writes a text line
 * for each accepted change. The setters update their field first and then pass through Record,
 * which keeps the shared log bounded. PathOf lets null objects be logged as "None".
 */
#include "engine/gameframework/MeshComponents.h"

namespace {
std::string PathOf(const UObject* O) { return O ? O->GetPathName() : std::string("None"); }
}  // namespace

UMeshComponent::UMeshComponent() { SetCollisionProfileName(FName("NoCollision")); }

// A call that finds 256 lines drops the oldest 128 and adds its own, leaving 129. Erasing half at
// once keeps the costly shift of the vector rare.
void UMeshComponent::Record(std::string Line) {
  // Bounded: a long run keeps the recent calls only.
  if (CallLog.size() >= 256) CallLog.erase(CallLog.begin(), CallLog.begin() + 128);
  CallLog.push_back(std::move(Line));
}

void UMeshComponent::SetMaterial(int32 ElementIndex, UMaterialInterface* Material) {
  // Indices 0 to 64 are accepted, which caps the list at 65 slots; a refused index leaves no log
  // line.
  if (ElementIndex < 0 || ElementIndex > 64) return;
  // Setting element 3 on an empty list makes four slots, and the three skipped ones hold no
  // override. The list does not shrink when a material is cleared.
  if (OverrideMaterials.size() <= size_t(ElementIndex)) OverrideMaterials.resize(ElementIndex + 1);
  OverrideMaterials[ElementIndex] = Material;
  Record("SetMaterial " + std::to_string(ElementIndex) + " " + PathOf(Material));
}

// Null means either a slot without an override or an index beyond the list.
UMaterialInterface* UMeshComponent::GetMaterial(int32 ElementIndex) const {
  if (ElementIndex < 0 || size_t(ElementIndex) >= OverrideMaterials.size()) return nullptr;
  return OverrideMaterials[ElementIndex].Get();
}

// The reinit flag affects the log line alone.
void USkeletalMeshComponent::SetSkeletalMesh(USkeletalMesh* NewMesh, bool bReinitPose) {
  SkeletalMesh = NewMesh;
  Record("SetSkeletalMesh " + PathOf(NewMesh) + (bReinitPose ? " reinit" : ""));
}

void USkeletalMeshComponent::SetAnimationMode(EAnimationMode Mode) {
  AnimationMode = Mode;
  Record("SetAnimationMode " + std::to_string(int(Mode)));
}

void USkeletalMeshComponent::SetAnimInstanceClass(UClass* NewClass) {
  AnimClass = NewClass;
  Record("SetAnimInstanceClass " + std::string(NewClass ? NewClass->GetPathName() : "None"));
}

// The animation is logged but not stored, and the animation mode stays as it was.
void USkeletalMeshComponent::PlayAnimation(UObject* Animation, bool bLooping) {
  Record("PlayAnimation " + PathOf(Animation) + (bLooping ? " loop" : ""));
}

bool UStaticMeshComponent::SetStaticMesh(UStaticMesh* NewMesh) {
  // Setting the current mesh again returns false and logs nothing, so true means a real change.
  if (StaticMesh.Get() == NewMesh) return false;
  StaticMesh = NewMesh;
  Record("SetStaticMesh " + PathOf(NewMesh));
  return true;
}

QB_IMPLEMENT_CLASS(UMeshComponent, QB_PACKAGE_ENGINE, CLASS_Abstract) {}
QB_IMPLEMENT_CLASS(USkeletalMeshComponent, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("SkeletalMesh", &ThisClass::SkeletalMesh);
}
QB_IMPLEMENT_CLASS(UStaticMeshComponent, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("StaticMesh", &ThisClass::StaticMesh);
}
QB_IMPLEMENT_CLASS(USplineMeshComponent, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("StartPos", &ThisClass::StartPos);
  C.Property("StartTangent", &ThisClass::StartTangent);
  C.Property("EndPos", &ThisClass::EndPos);
  C.Property("EndTangent", &ThisClass::EndTangent);
}
