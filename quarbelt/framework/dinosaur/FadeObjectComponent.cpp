/*
 * Registers the fade record and the component's lists for reflection, with no runtime logic here;
 * the hit lists carry no edit or Blueprint flags.
 */
#include "quarbelt/framework/dinosaur/FadeObjectComponent.h"

QB_IMPLEMENT_STRUCT(FFadeObjectStruct, QB_PACKAGE_GAME) {
  S.Property("baseMaterials", &FFadeObjectStruct::baseMaterials);
  S.Property("FadeMaterials", &FFadeObjectStruct::FadeMaterials);
  S.Property("fadeObjectsHits", &FFadeObjectStruct::fadeObjectsHits);
}

QB_IMPLEMENT_CLASS(UFadeObjectComponent, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("fadeMaterial", &ThisClass::fadeMaterial);
  C.Property("fadeObjectsHits", &ThisClass::fadeObjectsHits, CPF_None);
  C.Property("fadeObjectsHitsTemp", &ThisClass::fadeObjectsHitsTemp, CPF_None);
}
