// What the editor costs at each screen scale: the time from choosing the scale (the packed
// artwork inflated) through open and a whole draw to close, offscreen, and the memory of an
// open editor: the pixels it holds (background, knob strip, the frame's buffer and the
// window's copy of it, 4 bytes each) and the growth of the process's resident memory while
// it is open. Arguments are the scale in hundredths.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>

#include "editor/editor_controller.h"
#include "editor/grain_shift_editor.h"
#include "gui/canimknob.h"
#include "gui/cbitmap.h"
#include "gui/cframe.h"

namespace {

class StillController : public EditorController {
public:
    float getParameter(std::int32_t) override { return 0.5f; }
    void beginEdit(std::int32_t) override {}
    void performEdit(std::int32_t, float) override {}
    void endEdit(std::int32_t) override {}
};

double residentKiB()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

void BM_OpenAndDrawAtScale(benchmark::State& state)
{
    const double scale = static_cast<double>(state.range(0)) / 100.0;
    StillController controller;
    double pictureKiB = 0, residentGrowthKiB = 0;
    for (auto _ : state) {
        GrainShiftEditor editor(controller);
        const double before = residentKiB();
        editor.setScale(scale);
        editor.open(nullptr);
        editor.draw();
        residentGrowthKiB = residentKiB() - before;
        const CBitmap* strip = editor.getKnob(0)->getBackground();
        const double pixels = double(editor.getWidth()) * editor.getHeight() * 3.0 +  // picture, buffer, window
                              double(strip->getWidth()) * strip->getHeight();
        pictureKiB = pixels * 4.0 / 1024.0;
        editor.close();
    }
    state.counters["picture_KiB"] = pictureKiB;
    state.counters["resident_growth_KiB"] = residentGrowthKiB;
}
BENCHMARK(BM_OpenAndDrawAtScale)->Arg(100)->Arg(125)->Arg(150)->Arg(200)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
