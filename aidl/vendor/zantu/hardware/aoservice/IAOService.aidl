package vendor.zantu.hardware.aoservice;

import vendor.zantu.hardware.aoservice.IAOServiceListener;

interface IAOService {
    int init(in String initParam);
    int registerListener(in IAOServiceListener listener, int pipelineId, int listenerId,
            int listenerParam);
    int registerPipelineWithParams(int pipelineId, in String parameter);
    int runCommandWithParams(in String command, in String params);
    int unregisterListener(int pipelineId, int listenerId);
}
