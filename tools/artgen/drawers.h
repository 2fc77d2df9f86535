#pragma once
// The drawers of every picture, looked up by the picture's path.
#include <cairo.h>

#include <functional>
#include <map>
#include <string>

#include "manifest.h"
#include "paint.h"

namespace artgen {

using Drawer = std::function<void(cairo_t*, const Entry&)>;
using Registry = std::map<std::string, Drawer>;
// Extra files a group writes beside its pictures (animation scripts), given the resource dir.
using Extras = std::map<std::string, std::function<void(const std::string&)>>;

void addCommon(Registry& r);
void addLoading(Registry& r);
void addPlay(Registry& r);
void addTiko(Registry& r);
void addHelp(Registry& r);
void addScreens(Registry& r);
void addStory(Registry& r, Extras& x);

// Runs draw once per frame of a sheet, translated and clipped to the frame; t runs 0 to 1.
void eachFrame(cairo_t* cr, const Entry& e, const std::function<void(cairo_t*, int, double)>& draw);
// Common pieces used by several groups.
// The scenes that set the screens' skies apart (screen_scenes.cpp).
void sceneWarp(cairo_t* cr, const Entry& e);
void sceneDawn(cairo_t* cr, const Entry& e);
void sceneComet(cairo_t* cr, const Entry& e);
void sceneGlobe(cairo_t* cr, const Entry& e);
void sceneOrbits(cairo_t* cr, const Entry& e);
void sceneSound(cairo_t* cr, const Entry& e);
void sceneMilkyWay(cairo_t* cr, const Entry& e);
void sceneTarget(cairo_t* cr, const Entry& e);

void screenBackground(cairo_t* cr, const Entry& e, const Colour& top, const Colour& bottom,
                      int nebulae = 6, int stars = 260);
void labelPlate(cairo_t* cr, const Entry& e, const std::string& label, const Colour& rim,
                double size, Font f = Font::Display);
void buttonPicture(cairo_t* cr, const Entry& e, const std::string& label, const Colour& a,
                   const Colour& b, double size = 0);

}  // namespace artgen
