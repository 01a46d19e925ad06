/*
 * Cycles scene objects through a class-wide pool: a key release takes one out, and a routine
 * stores it again after a delay.
 */
#include "framework/pool/pool_sample.h"

#include "engine/core/type_registry.h"
#include "engine/input/input.h"

namespace Template::Samples::Pools {

using Template::Scripts::Pools::Pool;

void PoolObjectMono::OnEnterPool() {
  sceneObject().SetActive(false);
}
void PoolObjectMono::OnExitPool() {
  sceneObject().SetActive(true);
}

void PoolController::Update() {
  if (!engine::Input::GetKeyUp(engine::KeyCode::Space)) return;
  PoolObjectMono* obj = Pool<PoolObjectMono>::GetFromPool([this]() -> PoolObjectMono* {
    PoolObjectMono* original = _template.Get();
    if (!original) return nullptr;
    return engine::Instantiate(original->sceneObject()).GetComponent<PoolObjectMono>();
  });
  if (obj) StartRoutine(ReturnLater(engine::Ref<PoolObjectMono>(obj)));
}

// The weak reference lets an object destroyed during the wait be skipped instead of stored.
engine::Routine PoolController::ReturnLater(engine::Ref<PoolObjectMono> obj) {
  co_await engine::WaitForSeconds{2.0f};
  if (PoolObjectMono* alive = obj.Get()) Pool<PoolObjectMono>::SetInPool(alive);
}

void PoolController::OnDestroy() {
  // The store is static and would otherwise keep its entries after this controller is gone.
  Pool<PoolObjectMono>::ForceClearAll();
}

}  // namespace Template::Samples::Pools
