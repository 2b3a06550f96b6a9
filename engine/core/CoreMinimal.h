/*
 * Gathers the core headers behind one include and declares a setter for a hook that takes a
 * UObject.
 */
#pragma once
// What nearly every engine and game file needs.
#include "engine/core/ClassBuilder.h"
#include "engine/core/CoreTypes.h"
#include "engine/core/DateTime.h"
#include "engine/core/Delegate.h"
#include "engine/core/Guid.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Name.h"
#include "engine/core/Object.h"
#include "engine/core/ObjectPtr.h"
#include "engine/core/Package.h"
#include "engine/core/Paths.h"
#include "engine/core/GameThread.h"
#include "engine/core/Random.h"
#include "engine/core/Reflection.h"
#include "engine/core/SoftObjectPtr.h"
#include "engine/core/StringUtil.h"
#include "engine/core/Text.h"

// A plain function pointer: a capturing lambda does not convert to it.
void SetDefaultObjectInitHook(void (*Hook)(UObject*));
