#include "vst2/vst2_editor.h"

#include <cstdint>
#include <new>

#include "gui/canimknob.h"
#include "gui/platform/module_handle.h"
#include "vst2/audioeffectx.h"
#include "vst2/editor_factory.h"

EditorCreation createEditor(AudioEffectX* effect)
{
    // The editor's base registers it with the effect, which owns it from then on.
    auto* editor = new (std::nothrow) Vst2Editor(effect);
    return editor ? EditorCreation::created : EditorCreation::outOfMemory;
}

void recordEditorModule(void* module) { gui::setModuleHandle(module); }

Vst2Editor::Vst2Editor(AudioEffectX* e) : AEffEditor(e), effectX(e)
{
    rect.top = 0;
    rect.left = 0;
    rect.right = static_cast<std::int16_t>(view.getWidth());
    rect.bottom = static_cast<std::int16_t>(view.getHeight());
}

Vst2Editor::~Vst2Editor() = default;

bool Vst2Editor::getRect(ERect** r)
{
    *r = &rect;
    return true;
}

bool Vst2Editor::open(void* parentWindow)
{
    view.close();
    updateFlag = true;
    AEffEditor::open(parentWindow);
    return view.open(parentWindow);
}

void Vst2Editor::close()
{
    view.close();
    AEffEditor::close();
}

void Vst2Editor::idle()
{
    if (updateFlag.exchange(false))
        update();
    view.idle();
}

void Vst2Editor::postUpdate() { updateFlag = true; }

bool Vst2Editor::setKnobMode(VstInt32 mode)
{
    CAnimKnob::setKnobMode(mode);
    return true;
}

bool Vst2Editor::onWheel(float) { return false; }

void Vst2Editor::setParameter(VstInt32 index, float value)
{
    view.parameterChanged(index, value);
    if (view.isOpen())
        postUpdate();
}

void Vst2Editor::draw(ERect*) { view.draw(); }

void Vst2Editor::doIdleStuff()
{
    if (effect)
        effect->callHost(audioMasterIdle);
}

float Vst2Editor::getParameter(std::int32_t index) { return effectX->getParameter(index); }

void Vst2Editor::beginEdit(std::int32_t index) { effectX->beginEdit(index); }

void Vst2Editor::performEdit(std::int32_t index, float value) { effectX->setParameterAutomated(index, value); }

void Vst2Editor::endEdit(std::int32_t index) { effectX->endEdit(index); }
