/* The shared object inside the demo's plugin bundles: a real library with the VST3
   module entry points a host looks for, which offers no plugin. */

int ModuleEntry (void* handle) { (void) handle; return 1; }
int ModuleExit (void) { return 1; }
void* GetPluginFactory (void) { return 0; }
