#pragma once

// Every action kind, for screens that build animations.
#include "engine/Animate.hpp"
#include "engine/CallFunc.hpp"
#include "engine/DelayTime.hpp"
#include "engine/FadeIn.hpp"
#include "engine/FadeOut.hpp"
#include "engine/FadeTo.hpp"
#include "engine/MoveBy.hpp"
#include "engine/MoveTo.hpp"
#include "engine/Repeat.hpp"
#include "engine/RepeatForever.hpp"
#include "engine/RotateBy.hpp"
#include "engine/RotateTo.hpp"
#include "engine/ScaleBy.hpp"
#include "engine/ScaleTo.hpp"
#include "engine/Sequence.hpp"
#include "engine/Spawn.hpp"
